import { describe, expect, it } from "vitest";
import { formatNumberSet, looksLikeGuideText, normalizeTidySource, tidyTextToMarkdown, type TidyOptions } from "./tidy";

interface TidyCase {
  name: string;
  input: string;
  options?: TidyOptions;
  output: string | null;
}

const tidyCases: TidyCase[] = [
  // Entries, details and the document heading
  {
    name: "one entry with two details, no heading",
    input: "No 1.【甲】\n特点：快  准\n武器：长剑",
    output: "## No 1 · 甲\n\n- **特点**：快 · 准\n- **武器**：长剑",
  },
  {
    name: "a title option becomes the heading",
    input: "No 1.【甲】\n特点：快  准\n武器：长剑",
    options: { title: "  攻略  " },
    output: "# 攻略\n\n## No 1 · 甲\n\n- **特点**：快 · 准\n- **武器**：长剑",
  },
  {
    name: "several entries get the default heading",
    input: "No 1.【甲】\n特点：快\nNo 2.【乙】\n武器：剑",
    output: "# 整理笔记\n\n## No 1 · 甲\n\n- **特点**：快\n\n## No 2 · 乙\n\n- **武器**：剑",
  },
  {
    name: "a blank title option counts as none",
    input: "No 1.【甲】\n特点：快\nNo 2.【乙】\n武器：剑",
    options: { title: "   " },
    output: "# 整理笔记\n\n## No 1 · 甲\n\n- **特点**：快\n\n## No 2 · 乙\n\n- **武器**：剑",
  },

  // Wide gaps of blanks (a hostile or padded file): each gap is looked at once
  {
    name: "a wide gap before an entry title and a field",
    input: `No 1.【甲】${" ".repeat(200_000)}特点：快${"\n \t".repeat(50_000)}No 2.【乙】\n武器：剑`,
    output: "# 整理笔记\n\n## No 1 · 甲\n\n- **特点**：快\n\n## No 2 · 乙\n\n- **武器**：剑",
  },
  {
    name: "a wide gap inside a value and a title",
    input: `1. 甲${" ".repeat(200_000)}乙\n特点：快${" ".repeat(200_000)}准\n武器：剑`,
    output: "## 1. 甲 乙\n\n- **特点**：快 · 准\n- **武器**：剑",
  },
  {
    name: "a wide gap and no label",
    input: `甲${" ".repeat(200_000)}乙`,
    output: null,
  },

  // Normalising the source
  {
    name: "title and fields on one line are split",
    input: "No 1.【甲】 特点：快 武器：剑",
    output: "## No 1 · 甲\n\n- **特点**：快\n- **武器**：剑",
  },
  {
    name: "an entry title after other text starts a line",
    input: "No 1.【甲】 特点：快 No 2.[乙]\n\n\n 武器：剑",
    output: "# 整理笔记\n\n## No 1 · 甲\n\n- **特点**：快\n\n## No 2 · 乙\n\n- **武器**：剑",
  },
  {
    name: "a lower-case no starts a line but is no title line",
    input: "No 1.【甲】 特点：快 no 2.[乙] 武器：剑",
    output: "## No 1 · 甲\n\n- **特点**：快\n- **武器**：剑",
  },
  {
    name: "a word ending in a label is split before the label",
    input: "No 1.【甲】\n推荐配置：全攻\n说明:  远程  输出",
    output: "## No 1 · 甲\n\n- **配置**：全攻\n- **说明**：远程 · 输出",
  },
  {
    name: "CR LF, byte-order mark and outer blanks",
    input: "\uFEFF  No 1.【甲】\r\n特点：快\r\n武器：剑  \r\n",
    output: "## No 1 · 甲\n\n- **特点**：快\n- **武器**：剑",
  },

  // Title line forms
  {
    name: "number and bracketed title without No, square brackets, bracket alone",
    input: "1.【甲】\n特点：a\nNo2.[乙]\n特点：b\n【 丙  丁 】\n特点：c",
    output: "# 整理笔记\n\n## No 1 · 甲\n\n- **特点**：a\n\n## No 2 · 乙\n\n- **特点**：b\n\n## 丙 丁\n\n- **特点**：c",
  },
  {
    name: "numbered titles with 第, 、 and full-width dot",
    input: "第 3、 三号\n品质：高\n4．四号\n品质：低\n5. 五 号\n品质：中",
    output:
      "# 整理笔记\n\n## 3. 三号\n\n- **品质**：高\n\n## 4. 四号\n\n- **品质**：低\n\n## 5. 五 号\n\n- **品质**：中",
  },

  // Field lines and grouping
  {
    name: "field lines before the first title are dropped when the text starts with one",
    input: "特点：慢\n备注：无\nNo 1.【甲】\n特点：快\n武器：剑",
    output: "## No 1 · 甲\n\n- **特点**：快\n- **武器**：剑",
  },
  {
    name: "a plain first line titles the fields under it",
    input: "开场说明\n特点：慢\nNo 1.【甲】\n特点：快",
    output: "# 整理笔记\n\n## 开场说明\n\n- **特点**：慢\n\n## No 1 · 甲\n\n- **特点**：快",
  },
  {
    name: "lines that are no field lines are dropped from an entry",
    input: "No 1.【甲】\n随便写写\n特点：快\n武器：剑\n没有冒号",
    output: "## No 1 · 甲\n\n- **特点**：快\n- **武器**：剑",
  },
  {
    name: "a key of twelve characters is a field, thirteen is not",
    input: "No 1.【甲】\n一二三四五六七八九十一二：a\n一二三四五六七八九十一二三：b\n武器：剑",
    output: "## No 1 · 甲\n\n- **一二三四五六七八九十一二**：a\n- **武器**：剑",
  },
  {
    name: "an entry without details is dropped",
    input: "No 1.【甲】\nNo 2.【乙】\n特点：快\n武器：剑",
    output: "## No 2 · 乙\n\n- **特点**：快\n- **武器**：剑",
  },

  // Relic values
  {
    name: "relic slots group the words after them",
    input: "No 1.【甲】\n圣物：① 2 甲 乙 3 丙 4\n武器：剑",
    output: "## No 1 · 甲\n\n- **圣物**\n  - **1–2** 甲 乙\n  - **3** 丙\n- **武器**：剑",
  },
  {
    name: "relic slots out of a run, repeated, and missing",
    input: "No 1.【甲】\n圣物：1 3 甲 ❷ ❷ 乙 丙\n武器：剑\nNo 2.【乙】\n圣物：甲\n武器：刀",
    output:
      "# 整理笔记\n\n## No 1 · 甲\n\n- **圣物**\n  - **1/3** 甲\n  - **2/2** 乙 丙\n- **武器**：剑\n\n## No 2 · 乙\n\n- **圣物**\n  - 甲\n- **武器**：刀",
  },
  {
    name: "a relic value of numbers only is an ordinary detail",
    input: "No 1.【甲】\n圣物：1 2\n武器：剑",
    output: "## No 1 · 甲\n\n- **圣物**：1 · 2\n- **武器**：剑",
  },

  // What is not tidied
  { name: "blank text", input: " \n\n \t", output: null },
  { name: "plain paragraphs", input: "今天天气很好。\n我们去公园。", output: null },
  { name: "one entry with one detail and no second field line", input: "No 1.【甲】\n特点：快", output: null },
  { name: "one entry with one detail but no title line", input: "开场\n特点：快\n随便", output: null },
  {
    name: "one entry with one detail passes with a title line and two field lines",
    input: "特点：慢\nNo 1.【甲】\n特点：快",
    output: "## No 1 · 甲\n\n- **特点**：快",
  },
];

describe("tidyTextToMarkdown", () => {
  it.each(tidyCases)("$name", ({ input, options, output }) => {
    expect(tidyTextToMarkdown(input, options)).toBe(output);
  });
});

describe("formatNumberSet", () => {
  it.each([
    [[], ""],
    [[3], "3"],
    [[3, 1, 2], "1–3"],
    [[1, 3], "1/3"],
    [[2, 2], "2/2"],
    [[4, 2, 1], "1/2/4"],
  ])("%j gives %j", (numbers, text) => {
    expect(formatNumberSet(numbers)).toBe(text);
  });
});

describe("looksLikeGuideText", () => {
  const filler = "字".repeat(4000);
  it.each([
    { name: "a label and a square bracket, no field lines", input: "这里有技能 [说明在后]", result: true },
    { name: "a label and a corner bracket", input: "角色【甲】 推荐", result: true },
    { name: "a label without a bracket", input: "技能很强", result: false },
    { name: "a bracket without a label", input: "[甲] 【乙】", result: false },
    { name: "the label only after the first 4000 characters", input: `【${filler}技能`, result: false },
    { name: "the bracket only after the first 4000 characters", input: `技能${filler}【`, result: false },
    {
      name: "counted after normalising (the byte-order mark and outer blanks go)",
      input: `\uFEFF   技能【${"字".repeat(3996)}`,
      result: true,
    },
  ])("$name", ({ input, result }) => {
    expect(looksLikeGuideText(input)).toBe(result);
  });
});

// The one-pass normalisation against the plain regular expressions it stands for, on many
// short texts made of the pieces that matter.
describe("normalising the source", () => {
  const labels = "(?:特点|圣物|武器|词条|备注|说明|技能|装备|配置|推荐|核心|天赋|加点)";
  const byRegex = (text: string) => {
    let out = text.replace(/\r\n/g, "\n");
    if (out.charCodeAt(0) === 0xfeff) out = out.slice(1);
    return out
      .trim()
      .replace(/([^\n])\s*(No\s*\d+\.\s*[【\[])/gi, "$1\n$2")
      .replace(new RegExp(`([^\\n])\\s*(${labels}\\s*[：:])`, "g"), "$1\n$2");
  };
  const pieces = [
    "No 1.【",
    "no2. [",
    "特点：",
    "推荐配置 ：",
    " ",
    "\n",
    "\n\n",
    "  \n ",
    "甲",
    "】",
    "\t",
    "\u3000",
    "No",
    "1.",
    "：",
    "圣物:",
  ];

  it("gives what the regular expressions give", () => {
    let seed = 1;
    const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
    for (let n = 0; n < 20_000; n++) {
      let text = "";
      for (let i = Math.floor(next() * 10); i > 0; i--) text += pieces[Math.floor(next() * pieces.length)];
      expect(normalizeTidySource(text), JSON.stringify(text)).toBe(byRegex(text));
    }
  });
});
