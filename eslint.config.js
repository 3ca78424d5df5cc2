// Lint rules for the page: typed strict rules, hook rules, and primitives kept free of screens.
import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

export default tseslint.config(
  // Only the page and its screenshot script are linted here; the rest of the tree has its own tools.
  {
    ignores: [
      "dist",
      "build",
      "build-*",
      "node_modules",
      "backend",
      "e2e",
      "scripts/*",
      "!scripts/page-screenshots.*",
    ],
  },
  js.configs.recommended,
  ...tseslint.configs.strictTypeChecked,
  reactHooks.configs.flat["recommended-latest"],
  {
    files: ["**/*.{ts,tsx}"],
    languageOptions: {
      globals: globals.browser,
      parserOptions: { projectService: true, tsconfigRootDir: import.meta.dirname },
    },
    rules: {
      "@typescript-eslint/restrict-template-expressions": ["error", { allowNumber: true }],
    },
  },
  {
    files: ["src/components/ui/**"],
    rules: {
      "no-restricted-imports": [
        "error",
        {
          patterns: [
            {
              regex: "^\\.\\./(?!\\.\\./)|(^|/)(appState|bridge|App|recommendations)$",
              message: "Primitives stay free of screens and of the state holder.",
            },
          ],
        },
      ],
    },
  },
  {
    files: ["eslint.config.js", "scripts/**/*.mjs"],
    ...tseslint.configs.disableTypeChecked,
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
);
