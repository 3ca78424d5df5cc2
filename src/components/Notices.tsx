// Where the window tells the user what an action could not do, and why: the backend's own
// texts, a few at a time, in a live region that screen readers announce without moving focus.

import type { Notice as NoticeData } from "../appState";
import { Notice } from "./ui/Notice";

/** Reasons shown per notice; the rest are counted. */
export const SHOWN_DETAILS = 3;

export function Notices(props: { notices: NoticeData[]; dismiss: (id: number) => void }) {
  return (
    <div
      role="status"
      aria-live="polite"
      aria-label="Notices"
      data-testid="notices"
      className="pointer-events-none fixed right-5 bottom-5 z-40 flex w-[380px] flex-col gap-2"
    >
      {props.notices.map((notice) => {
        const more = notice.details.length - SHOWN_DETAILS;
        return (
          <Notice
            key={notice.id}
            tone={notice.tone}
            title={notice.title}
            onDismiss={() => {
              props.dismiss(notice.id);
            }}
          >
            <ul className="mt-1 space-y-0.5 text-[11px] [overflow-wrap:anywhere] text-text-muted">
              {notice.details.slice(0, SHOWN_DETAILS).map((detail, index) => (
                <li key={index} data-testid="notice-detail">
                  {detail}
                </li>
              ))}
              {more > 0 && <li className="text-text-dim">…and {more} more</li>}
            </ul>
          </Notice>
        );
      })}
    </div>
  );
}
