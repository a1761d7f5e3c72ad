// The page's house rules that a reader cannot see at a glance: no import circle, and the editor
// knows nothing of the concerns built on top of it. Style is Prettier's business, not this file's.
import tseslint from "typescript-eslint";
import importX from "eslint-plugin-import-x";
import { createTypeScriptImportResolver } from "eslint-import-resolver-typescript";

export default [
  { ignores: ["build/**", "node_modules/**", ".tools/**", "ui/public/**"] },
  {
    files: ["ui/**/*.{ts,tsx}"],
    languageOptions: { parser: tseslint.parser, ecmaVersion: 2022, sourceType: "module" },
    plugins: { "import-x": importX },
    settings: {
      "import-x/extensions": [".ts", ".tsx", ".js", ".mjs"],
      "import-x/parsers": { "@typescript-eslint/parser": [".ts", ".tsx"] },
      "import-x/resolver-next": [createTypeScriptImportResolver({ project: "tsconfig.json" })],
    },
    rules: {
      "import-x/no-cycle": ["error", { ignoreExternal: true, includeTypes: true }],
      "import-x/no-restricted-paths": [
        "error",
        {
          zones: [
            { target: "./ui/editor", from: "./ui/assistant", message: "the editor knows nothing of the assistant" },
            { target: "./ui/editor", from: "./ui/import", message: "the editor knows nothing of the import flow" },
            // Its product files: its tests may take the doubles of the testing folder.
            { target: "./ui/native/**/!(*.test).{ts,tsx}", from: "./ui/!(native)/**", message: "the native layer is the bottom of the page" },
          ],
        },
      ],
    },
  },
];
