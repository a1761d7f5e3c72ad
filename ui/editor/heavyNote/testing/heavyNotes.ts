// The notes that were too much for the editor, generated at the size they were met at.

const row = (cells: number, text: (i: number) => string) =>
  "| " + Array.from({ length: cells }, (_, i) => text(i)).join(" | ") + " |";

function table(rows: number, columns: number): string {
  const lines = [row(columns, (i) => `h${i}`), row(columns, () => "---")];
  const body = row(columns, (i) => `c${i}`);
  for (let r = 0; r < rows; r++) lines.push(body);
  return lines.join("\n") + "\n";
}

function nested(depth: number, marker: (level: number) => string): string {
  return Array.from({ length: depth }, (_, level) => marker(level) + `level ${level + 1}`).join("\n");
}

export function mermaidOfNodes(nodes: number): string {
  const lines = ["flowchart TD"];
  for (let i = 1; i < nodes; i++) lines.push(`  n${i - 1} --> n${i}`);
  return lines.join("\n");
}

export const formulaOf = (length: number) => "\\frac{a}{b}+x^{2}+".repeat(length / 17 + 1).slice(0, length - 1) + "1";

/** Name, note, and the limit it passes. */
export const heavyNotes: [string, () => string, string][] = [
  ["'a' and 500,000 combining accents", () => "a" + "\u0301".repeat(500_000) + "\n", "combiningRun"],
  ["a table of 100,000 x 10 cells", () => table(100_000, 10), "tableCells"],
  ["a table of 1,000 x 1,000 cells", () => table(1_000, 1_000), "tableCells"],
  ["one line of 10 MB", () => "word ".repeat(2_000_000) + "\n", "lineChars"],
  [
    "one code block of 9.4 MB",
    () => "```js\n" + "const value = compute(1, 2); // and so on\n".repeat(230_000) + "```\n",
    "blockChars",
  ],
  [
    "a raw-HTML block of 1 MB",
    () => "<div>\n" + '<span class="x">some text</span>\n'.repeat(32_000) + "</div>\n",
    "rawHtmlChars",
  ],
  ["'**_' 100,000 times", () => "**_".repeat(100_000) + "\n", "emphasisMarks"],
  [
    "30 formulas of 9,999 characters",
    () => Array.from({ length: 30 }, () => `$$\n${formulaOf(9_999)}\n$$\n`).join("\n"),
    "formulaChars",
  ],
  [
    "50,000 link reference definitions",
    () => Array.from({ length: 50_000 }, (_, i) => `[ref${i}]: https://example.com/${i}`).join("\n") + "\n",
    "linkDefinitions",
  ],
  [
    "a list nested 60 levels deep",
    () => nested(60, (level) => "  ".repeat(level) + "- ") + "\n\nafter\n\nmore\n\n# end\n",
    "depth",
  ],
  ["120 nested quotes", () => nested(120, (level) => ">".repeat(level + 1) + " ") + "\n", "depth"],
  ["emphasis nested 10,000 deep", () => "*a ".repeat(10_000) + "b" + " a*".repeat(10_000) + "\n", "emphasisMarks"],
  [
    "12 diagrams of 10,000 characters",
    () =>
      Array.from({ length: 12 }, () => "```mermaid\n" + mermaidOfNodes(800).slice(0, 10_000) + "\n```\n").join("\n"),
    "diagramChars",
  ],
  ["100,000 short paragraphs", () => "a line\n\n".repeat(100_000), "blocks"],
];
