// The page's own tooltip, in place of the browser's `title`. A native tooltip stays where it
// was when the view changes under a still pointer (drilling into a folder left one over the new
// rows); this one closes when its element is pressed, left, blurred or scrolled away, on Escape,
// and goes with its element when the view replaces it.

import {
  cloneElement,
  useCallback,
  useEffect,
  useId,
  useRef,
  useState,
  type FocusEvent,
  type MouseEvent,
  type ReactElement,
  type ReactNode,
} from "react";
import { createPortal } from "react-dom";

/** How long the pointer rests on an element before its tooltip shows. */
export const TOOLTIP_DELAY_MS = 450;
const WIDTH = 360;
const MARGIN = 8;

const bubbleClass =
  "pointer-events-none fixed z-50 max-w-[360px] rounded-lg border border-border-active bg-card px-2.5 py-1.5 font-sans text-[11px] font-normal text-text-main [overflow-wrap:anywhere] shadow-[0_8px_24px_rgba(0,0,0,0.45)]";

interface Place {
  x: number;
  y: number;
  /** Above the point rather than below it, near the window's bottom edge. */
  above: boolean;
}

function placeAt(x: number, y: number): Place {
  const room = window.innerWidth - WIDTH - MARGIN;
  const above = y + 80 > window.innerHeight;
  return { x: Math.max(MARGIN, Math.min(x, room)), y: above ? y - MARGIN : y, above };
}

/** The handlers a tooltip's element may already have, which it keeps calling. */
interface TriggerProps {
  onMouseEnter?: (event: MouseEvent<HTMLElement>) => void;
  onMouseMove?: (event: MouseEvent<HTMLElement>) => void;
  onMouseLeave?: (event: MouseEvent<HTMLElement>) => void;
  onMouseDown?: (event: MouseEvent<HTMLElement>) => void;
  onFocus?: (event: FocusEvent<HTMLElement>) => void;
  onBlur?: (event: FocusEvent<HTMLElement>) => void;
  "aria-describedby"?: string | undefined;
}

function useTooltipState() {
  const [place, setPlace] = useState<Place | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const pending = useRef<Place | null>(null);
  // A press moves the focus too; a tooltip opened by a click's focus would reopen what it closed.
  const pressed = useRef(false);

  const close = useCallback(() => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
    setPlace(null);
  }, []);
  // A wait still running when the element goes must not show a tooltip for nothing.
  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );
  const open = place !== null;
  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") close();
    };
    window.addEventListener("scroll", close, true);
    window.addEventListener("resize", close);
    window.addEventListener("blur", close);
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("scroll", close, true);
      window.removeEventListener("resize", close);
      window.removeEventListener("blur", close);
      window.removeEventListener("keydown", onKey);
    };
  }, [open, close]);

  /** The pointer rests at `at`: show there after the wait (unless it was pressed or is shown). */
  const rest = (at: Place) => {
    pending.current = at;
    if (open || pressed.current || timer.current !== null) return;
    timer.current = setTimeout(() => {
      timer.current = null;
      setPlace(pending.current);
    }, TOOLTIP_DELAY_MS);
  };
  const press = () => {
    pressed.current = true;
    close();
  };
  const leave = () => {
    pressed.current = false;
    close();
  };
  /** The keyboard's focus came: show at once, unless a press brought it. */
  const focus = (at: Place) => {
    if (!pressed.current) setPlace(at);
  };
  return { place, rest, press, leave, focus };
}

/**
 * Shows `content` by `children` (one element that passes mouse and focus props to the DOM) while
 * the pointer rests on it or the keyboard's focus is on it. Without content there is no tooltip.
 */
export function Tooltip({
  content,
  children,
}: {
  content: ReactNode;
  children: ReactElement<TriggerProps>;
}) {
  const id = useId();
  const { place, rest, press, leave, focus } = useTooltipState();
  if (content === null || content === undefined || content === "") return children;
  const own = children.props;
  const described = [own["aria-describedby"], place ? id : undefined].filter(Boolean).join(" ");
  const atPointer = (event: MouseEvent<HTMLElement>) =>
    placeAt(event.clientX + 12, event.clientY + 18);

  const trigger = cloneElement(children, {
    "aria-describedby": described === "" ? undefined : described,
    onMouseEnter: (event: MouseEvent<HTMLElement>) => {
      own.onMouseEnter?.(event);
      rest(atPointer(event));
    },
    onMouseMove: (event: MouseEvent<HTMLElement>) => {
      own.onMouseMove?.(event);
      rest(atPointer(event));
    },
    onMouseLeave: (event: MouseEvent<HTMLElement>) => {
      own.onMouseLeave?.(event);
      leave();
    },
    onMouseDown: (event: MouseEvent<HTMLElement>) => {
      own.onMouseDown?.(event);
      press();
    },
    onFocus: (event: FocusEvent<HTMLElement>) => {
      own.onFocus?.(event);
      const box = event.currentTarget.getBoundingClientRect();
      focus(placeAt(box.left, box.bottom + 6));
    },
    onBlur: (event: FocusEvent<HTMLElement>) => {
      own.onBlur?.(event);
      leave();
    },
  });
  return (
    <>
      {trigger}
      {place &&
        createPortal(
          <div
            role="tooltip"
            id={id}
            data-testid="tooltip"
            className={bubbleClass}
            style={{
              left: place.x,
              top: place.y,
              transform: place.above ? "translateY(-100%)" : undefined,
            }}
          >
            {content}
          </div>,
          document.body,
        )}
    </>
  );
}
