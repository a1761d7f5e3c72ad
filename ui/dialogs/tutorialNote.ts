// The tutorial note the help dialog's "打开示例笔记" writes into the vault root. It uses every
// construct the editor reads back: tables, to-do items, formulas, a diagram and code blocks.

export const tutorialNoteFileName = "教程示例.md";

// A tutorial note the user has changed is kept; a fresh tutorial then goes under the first of
// "教程示例-1.md", "教程示例-2.md", … that is free or holds it unchanged.
export const TUTORIAL_COPY_LIMIT = 99;
export const TUTORIAL_NO_FREE_NAME_MESSAGE = "示例笔记的文件名都已被占用，请先整理「教程示例」笔记";

export function tutorialNoteNameAt(copy: number): string {
  return copy === 0 ? tutorialNoteFileName : tutorialNoteFileName.replace(/\.md$/, `-${copy}.md`);
}

export function tutorialKeptMessage(name: string): string {
  return `「${tutorialNoteFileName}」里有你的修改，已原样保留；示例笔记打开为「${name}」`;
}

export const tutorialNoteMarkdown =
  String.raw`# Scrivlet · 新手教程

欢迎使用 Scrivlet！这篇笔记就是一份可以随便改的练习稿：看到哪里就在哪里动手试，改乱了也没关系，点右上角「?」里的「打开示例笔记」就能再拿到一份原样的教程，你改过的这篇会原样保留。

---

## 第一步：先认识界面

| 区域 | 作用 |
| --- | --- |
| 左侧侧边栏 | 笔记库与分类：新建、导入整理、拖动排序、右键管理 |
| 中间编辑区 | 写作的地方，所见即所得，保存为 Markdown |
| 顶部工具栏 | 当前笔记路径、设置、帮助与主题切换 |

- 笔记库默认放在「文档」下的 **Scrivlet** 文件夹（没有时自动创建），可在侧边栏点「更换目录」换到别处。
- 改完约 1 分钟会自动保存；想立刻保存就按 **Ctrl+S**。

---

## 第二步：用斜杠命令插入内容（最重要）

1. 把光标放在空白行（或正文里）。
2. 输入 /，弹出斜杠菜单。
3. 用方向键或鼠标选择要插入的内容。
4. 按 Enter 确认。

### 斜杠菜单里有什么？

| 菜单项 | 什么时候用 |
| --- | --- |
| 正文、标题 1–6 | 写段落、分章节 |
| 无序列表、有序列表、待办列表 | 罗列要点、步骤和待办事项 |
| 引用 | 摘录别人的话或重要提示 |
| 代码块 | 贴代码，自动高亮 |
| 行内公式、公式块 | 写数学公式 |
| 流程图 | 用 Mermaid 画图 |
| 表格 | 整理对比信息 |
| 分割线 | 分隔不同部分 |

---

## 第三步：写数学公式（LaTeX 语法）

### 3.1 两种公式：行内 vs 块级

| 类型 | 样子 | 适合 |
| --- | --- | --- |
| 行内公式 | 嵌在句子里 | 简短的符号和式子 |
| 公式块 | 单独一行、居中 | 较长或重要的公式 |

行内公式的例子：质能方程 $E = mc^2$ 就写在句子中间，圆的面积是 $S = \pi r^2$。

公式块的例子：

$$
\int_0^1 x^2 \, dx = \frac{1}{3}
$$

### 3.2 怎么插入公式？（推荐斜杠命令）

1. 输入 / → 选「行内公式」或「公式块」。
2. 在弹窗里写 LaTeX，确认后公式出现在笔记里。

### 3.3 也可以直接写 Markdown（打开 .md 文件时）

行内公式用一个美元符号包住：

` +
  "```text\n$a^2 + b^2 = c^2$\n```" +
  String.raw`

块级公式用两个美元符号，各占一行：

` +
  "```text\n$$\n\\sum_{i=1}^{n} i = \\frac{n(n+1)}{2}\n$$\n```" +
  String.raw`

> 提示：新手更推荐用斜杠命令插入，不用记符号。

### 3.4 LaTeX 语法速查（小白版）

#### 基础运算

| 输入 | 含义 |
| --- | --- |
| a + b、a - b | 加、减 |
| a \times b、a \div b | 乘、除 |
| a = b、a \neq b | 等于、不等于 |

#### 上下标

| 输入 | 含义 |
| --- | --- |
| x^2 | 上标 |
| x_i | 下标 |
| x^{10}、x_{i+1} | 多位用花括号 |

#### 分数与根号

| 输入 | 含义 |
| --- | --- |
| \frac{a}{b} | 分数 |
| \sqrt{x} | 平方根 |
| \sqrt[3]{x} | 三次根 |

#### 求和、积分、极限

| 输入 | 含义 |
| --- | --- |
| \sum_{i=1}^{n} | 求和 |
| \int_a^b f(x)\,dx | 积分 |
| \lim_{x \to 0} | 极限 |

#### 希腊字母（常用）

| 输入 | 含义 |
| --- | --- |
| \alpha \beta \gamma | α β γ |
| \theta \pi \sigma \omega | θ π σ ω |

#### 括号（自动变大）

| 输入 | 含义 |
| --- | --- |
| \left( \frac{a}{b} \right) | 括号随内容变高 |

#### 矩阵（块级公式里用）

` +
  "```latex\n\\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix}\n```" +
  String.raw`

### 3.5 公式示例（可直接复制到弹窗里试）

` +
  "```latex\nx = \\frac{-b \\pm \\sqrt{b^2 - 4ac}}{2a}\n```\n\n```latex\ne^{i\\pi} + 1 = 0\n```\n\n```latex\na^2 + b^2 = c^2\n```" +
  String.raw`

### 3.6 公式写错了怎么办？

- 点击已有公式，可以重新编辑。
- 检查花括号是否成对、有没有多余的美元符号。
- 复杂公式先写成公式块，确认无误再改成行内。

---

## 第四步：画流程图（Mermaid 语法）

### 4.1 怎么插入？

1. 输入 / → 选「流程图」。
2. 上方是预览，下方编辑源码；改完约半秒预览自动刷新。
3. 鼠标移到流程图上，顶部出现「转为正文 / 删除」。

### 4.2 从别的编辑器导入

在其他编辑器里写的 mermaid 代码块，用本应用打开 .md 文件时会直接显示为流程图预览。

### 4.3 Mermaid 语法速查

| 写法 | 含义 |
| --- | --- |
| graph TD | 自上而下 |
| graph LR | 从左到右 |
| A[文字] | 矩形 |
| B{判断} | 菱形 |
| A --> B | 箭头 |
| A -->\|是\| B | 带文字的箭头 |
| A --- B | 无箭头连线 |

最小示例：

` +
  "```text\ngraph TD\n  A[开始] --> B[结束]\n```" +
  String.raw`

### 4.4 流程图示例

` +
  "```mermaid\ngraph TD\n  A[打开笔记] --> B{要保存吗？}\n  B -->|是| C[按 Ctrl+S]\n  B -->|否| D[继续编辑]\n```" +
  String.raw`

---

## 第五步：常用文本格式

- **加粗**：Ctrl+B；*斜体*：Ctrl+I；下划线：Ctrl+U。
- 待办列表：- [ ] 表示未勾选，- [x] 表示已勾选。
- 引用：行首输入 > 加空格。
- 链接：[显示的文字](网址)，例如 [Markdown 入门](https://commonmark.org/help/)。

> 这是一段引用示例：好记性不如烂笔头。

---

## 第六步：块操作与表格

- 光标在代码块、引用或图片里时，左侧会出现浮动块菜单，可以「转为正文」或「删除块」。
- 流程图块有自己的工具栏（不显示左侧浮动菜单）。
- 在表格里点右键，可以增删行和列。

---

## 第七步：侧边栏与文件管理

- **新建笔记**（Ctrl+N）：保存到当前笔记所在的分类。
- **新建分类**：在笔记库里建文件夹。
- **导入整理**：选择 txt 或 docx，能识别「No 1. 【标题】」这类攻略条目以及特点、圣物、武器、词条等字段，在笔记库根目录生成 Markdown 笔记。
- **拖动**：按住 ⋮⋮ 手柄可排序、拖进分类，拖到列表底部的区域可移回根目录。
- **右键**：笔记可重命名、移动、删除；分类里可新建笔记和子分类。
- **更换目录**：切换整个笔记库的位置。

---

## 第八步：用本应用打开 .md 文件

在 Windows 设置里把 Scrivlet 设为 .md 的默认应用：

1. 打开「设置 → 应用 → 默认应用」。
2. 搜索 .md。
3. 选择 Scrivlet。

之后双击 .md 文件就会用本应用打开；程序已经开着时再双击，会直接切换到那个文件，不会开第二个窗口。笔记库以外的文件会放进笔记库根目录再打开；重名时自动改名为「文件名-1.md」等，绝不覆盖已有笔记。

---

## 快捷键一览

| 快捷键 | 作用 |
| --- | --- |
| Ctrl+S | 立即保存 |
| Ctrl+N | 新建笔记 |
| Ctrl+P | 快速打开笔记 |
| Ctrl+B | 加粗 |
| Ctrl+I | 斜体 |
| Ctrl+U | 下划线 |
| Tab | 列表缩进（代码块里插入制表符） |
| Shift+Tab | 列表减少缩进 |

---

## 动手练习清单

- [ ] 用 / 插入一个标题和一段正文
- [ ] 插入一个行内公式和一个公式块
- [ ] 插入流程图，并改掉其中一个节点的文字
- [ ] 写一个待办列表
- [ ] 按 Ctrl+S 保存，再用 Ctrl+P 打开另一篇笔记
- [ ] （可选）用「导入整理」导入一份 txt 攻略

---

## 代码高亮示例

` +
  '```python\ndef greet(name):\n    return f"你好，{name}！"\n\nprint(greet("Scrivlet"))\n```' +
  String.raw`

---

随时点右上角的「?」可以再次打开教程；点「打开示例笔记」会打开一份最初样子的教程（改过的这篇不会被覆盖）。
`;
