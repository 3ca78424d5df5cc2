// Joins class lists so that a later utility replaces an earlier one for the same property.

import { clsx, type ClassValue } from "clsx";
import { twMerge } from "tailwind-merge";

export function mergeClasses(...inputs: ClassValue[]): string {
  return twMerge(clsx(inputs));
}
