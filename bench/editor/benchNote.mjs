// The benchmark note: sections of mixed constructs (headings, marks, links, formulas, lists,
// tasks, code, quotes, tables, formula blocks, images, rules), repeated to the wanted size.
// Shared by the benchmarks that run in Node and in the browser.

const encoder = new TextEncoder();

function section(i) {
  return [
    `## 第 ${i} 节 Section ${i}: notes on the topic`,
    "",
    `这是第 ${i} 段正文，包含 **粗体**、*斜体*、~~删除线~~、\`code ${i}\` 和 [链接](https://example.com/${i})。` +
      `A sentence in English with an inline formula $x_${i}^2 + y^2$ and an escaped \\$${i} price, ` +
      "followed by more words so that the paragraph reads like a real note of some length.",
    `第二行继续写：今天记录的内容包括会议要点、待办事项和参考资料，编号 ${i}，请保持格式整齐。`,
    "A third line of plain prose gives the paragraph the length of an ordinary written note: it talks about " +
      "plans, decisions and the reasons behind them, and it mentions a few numbers and names along the way.",
    "",
    `- item one of section ${i}, with a few words of explanation`,
    `- item two with *emphasis* and a [link](https://example.org/${i})`,
    `  - nested item ${i} under the second one`,
    `${i}. ordered first step of the procedure`,
    `${i + 1}. ordered second step, also described briefly`,
    "",
    `- [ ] open task ${i}: write the summary for the week`,
    `- [x] done task ${i}: review the previous notes`,
    "",
    "```js",
    `const value${i} = compute(${i}, { mode: "fast", retries: 3 }); // comment`,
    `console.log(value${i});`,
    "```",
    "",
    `> 引用 quote number ${i}: a remark worth keeping next to the notes above.`,
    "",
    "| 列 A | 列 B | 列 C |",
    "| --- | --- | --- |",
    `| ${i} | 值 ${i} | description of row ${i} |`,
    "",
    "$$",
    `\\sum_{k=1}^{${i}} k = \\frac{${i}(${i}+1)}{2}`,
    "$$",
    "",
    `![图 ${i}](images/figure-${i}.png "figure ${i}")`,
    "",
    "---",
    "",
  ];
}

/** A note of about `targetBytes` bytes of UTF-8, sections of every construct in turn. */
export function generateNote(targetBytes) {
  const lines = ["# 基准笔记", ""];
  let bytes = 0;
  for (let i = 1; bytes < targetBytes; i++) {
    for (const line of section(i)) {
      lines.push(line);
      bytes += encoder.encode(line).length + 1;
    }
  }
  return lines.join("\n");
}
