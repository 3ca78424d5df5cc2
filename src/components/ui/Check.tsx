// A check box or radio button drawn by the page. The browser's own, tinted with accent-color,
// drew an unchosen radio button filled in the dark theme, so it read as chosen; here the box is
// empty and outlined until it is chosen, and filled with the accent and its mark once it is.

import { cva, type VariantProps } from "class-variance-authority";
import type { ComponentProps } from "react";
import { mergeClasses } from "../../mergeClasses";

export const checkVariants = cva(
  "grid size-4 shrink-0 cursor-pointer appearance-none place-content-center border-2 border-text-dim bg-transparent transition-colors checked:border-accent checked:bg-accent focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-accent disabled:cursor-not-allowed disabled:opacity-40",
  {
    variants: {
      kind: {
        checkbox:
          "rounded-[5px] before:text-[10px] before:leading-none before:font-bold before:text-white checked:before:content-['✓']",
        radio:
          "rounded-full before:size-1.5 before:rounded-full before:bg-white checked:before:content-['']",
      },
    },
    defaultVariants: { kind: "checkbox" },
  },
);

export type CheckProps = Omit<ComponentProps<"input">, "type"> & VariantProps<typeof checkVariants>;

export function Check({ kind, className, ...props }: CheckProps) {
  return (
    <input
      type={kind ?? "checkbox"}
      className={mergeClasses(checkVariants({ kind }), className)}
      {...props}
    />
  );
}
