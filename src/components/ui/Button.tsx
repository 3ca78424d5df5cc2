// The page's button: five looks, and a caller's className wins over the look it picked.

import { cva, type VariantProps } from "class-variance-authority";
import type { ComponentProps } from "react";
import { mergeClasses } from "../../mergeClasses";

const base =
  "inline-flex cursor-pointer items-center justify-center gap-1.5 rounded-[10px] px-5 py-[9px] font-sans text-[13px] font-semibold transition-all duration-150";

export const buttonVariants = cva("", {
  variants: {
    variant: {
      primary: [
        base,
        "bg-linear-to-br from-accent to-purple text-white shadow-[0_4px_16px_var(--color-accent-glow)] hover:-translate-y-px hover:opacity-90",
      ],
      secondary: [base, "border border-[rgba(52,211,153,0.2)] bg-success-soft text-success"],
      danger: [base, "bg-danger-strong text-white hover:opacity-90"],
      ghost: [
        base,
        "border border-border bg-transparent text-text-muted hover:bg-surface-hover hover:text-text-main",
      ],
      action:
        "cursor-pointer rounded-md border border-border bg-transparent px-2.5 py-[5px] font-sans text-[11px] text-text-muted transition-all duration-150 hover:bg-surface-hover hover:text-text-main disabled:cursor-not-allowed disabled:opacity-40",
    },
  },
  defaultVariants: { variant: "primary" },
});

export type ButtonProps = ComponentProps<"button"> & VariantProps<typeof buttonVariants>;

export function Button({ variant, className, type = "button", ...props }: ButtonProps) {
  return (
    <button
      type={type}
      className={mergeClasses(buttonVariants({ variant }), className)}
      {...props}
    />
  );
}
