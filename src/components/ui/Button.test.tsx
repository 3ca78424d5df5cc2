// Button variants and the class merge that lets a caller override them.

import { render, screen } from "@testing-library/react";
import { expect, test } from "vitest";
import { mergeClasses } from "../../mergeClasses";
import { Button } from "./Button";

test("a caller's padding and text size replace the variant's", () => {
  render(
    <Button variant="ghost" className="px-3 py-[5px] text-[11px]">
      Manage Apps →
    </Button>,
  );
  const classes = screen.getByRole("button").className.split(" ");
  expect(classes).toEqual(expect.arrayContaining(["px-3", "py-[5px]", "text-[11px]"]));
  expect(classes).not.toEqual(expect.arrayContaining(["px-5"]));
  expect(classes).not.toContain("py-[9px]");
  expect(classes).not.toContain("text-[13px]");
  // The colour utility shares the text- prefix but governs another property: it stays.
  expect(classes).toContain("text-text-muted");
});

test("mergeClasses keeps the later of two settings for one property, skipping empties", () => {
  expect(mergeClasses("p-2 text-sm", undefined, false, "p-4")).toBe("text-sm p-4");
});

test("other props reach the button element", () => {
  render(
    <Button disabled title="No cache detected">
      🧹 Clean
    </Button>,
  );
  const button = screen.getByRole("button");
  expect(button).toHaveProperty("disabled", true);
  expect(button.getAttribute("title")).toBe("No cache detected");
});
