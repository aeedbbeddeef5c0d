// ESLint for the interface (ui/) and the browser tests (e2e/), run by `make lint`:
// the recommended rules, plus the type-aware ones that catch real faults here
// (a promise nobody awaits, or handed where a plain callback is expected). The
// full type-checked set mostly flags deliberate `unknown` handling, so it is off.
import js from "@eslint/js";
import comments from "@eslint-community/eslint-plugin-eslint-comments/configs";
import globals from "globals";
import tseslint from "typescript-eslint";

export default tseslint.config(
  { ignores: ["build/", "node_modules/"] },
  { linterOptions: { reportUnusedDisableDirectives: "error" } },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  comments.recommended,
  {
    rules: {
      // A rule switched off in place says why, after "--".
      "@eslint-community/eslint-comments/require-description": "error",
      // `_name` marks a parameter a signature needs but the body does not.
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_" }],
    },
  },
  {
    files: ["ui/**/*.ts", "e2e/**/*.ts", "*.ts"],
    languageOptions: {
      parserOptions: { projectService: true, tsconfigRootDir: import.meta.dirname },
    },
    rules: {
      "@typescript-eslint/no-floating-promises": "error",
      // Event listeners may be async: the app's dispatcher catches and reports their failures.
      // An async function handed to Node or the DOM as a callback is fine when it
      // cannot reject (its body catches); a promise in a condition or spread is not.
      "@typescript-eslint/no-misused-promises": ["error", { checksVoidReturn: { arguments: false } }],
      "@typescript-eslint/await-thenable": "error",
    },
  },
  {
    // The page, its worker, the build tools and the tests: browser and Node globals.
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
  },
);
