// Small labels: the three risk pills, the coloured counters pushed to the end of a row, and the
// tags that sit beside a name and say what is special about it ("sparse", "mount point").

import { cva, type VariantProps } from "class-variance-authority";
import type { ComponentProps } from "react";
import { mergeClasses } from "../../mergeClasses";

const risk =
  "inline-block rounded-[20px] px-2.5 py-[3px] text-[10px] font-semibold tracking-[0.3px]";
const pill = "rounded-[10px] px-[7px] py-[2px] font-mono text-[10px] font-semibold";
const counter = ["ml-auto", pill];
const tag = ["shrink-0 whitespace-nowrap", pill];

export const badgeVariants = cva("", {
  variants: {
    variant: {
      "risk-s": [risk, "border border-[rgba(52,211,153,0.15)] bg-success-soft text-success"],
      "risk-r": [risk, "border border-[rgba(251,191,36,0.15)] bg-warning-soft text-warning"],
      "risk-c": [risk, "border border-[rgba(248,113,113,0.15)] bg-danger-soft text-danger"],
      danger: [counter, "bg-danger-soft text-danger"],
      warning: [counter, "bg-warning-soft text-warning"],
      success: [counter, "bg-success-soft text-success"],
      none: counter,
      tag: [tag, "bg-accent-soft text-accent"],
      "tag-warning": [tag, "bg-warning-soft text-warning"],
    },
  },
  defaultVariants: { variant: "none" },
});

export type BadgeProps = ComponentProps<"span"> & VariantProps<typeof badgeVariants>;

export function Badge({ variant, className, ...props }: BadgeProps) {
  return <span className={mergeClasses(badgeVariants({ variant }), className)} {...props} />;
}
