// The help texts: the tooltip's tips and the tutorial dialog's sections.

export interface HelpItem {
  label: string;
  detail: string;
  // A key badge under the label, for items that have a shortcut.
  key?: string;
}

export interface HelpSection {
  title: string;
  items: HelpItem[];
}

export const helpTips = [
  "输入 / 插入格式",
  "侧栏可导入整理 txt/docx",
  "Ctrl+P 快速打开",
  "Ctrl+S 保存",
  "点击查看完整教程",
];

export const helpSections: HelpSection[] = [
  {
    title: "快速上手",
    items: [
      { label: "斜杠命令", detail: "空白行输入 /，选标题、列表、公式、流程图等。这是最常用的插入方式。" },
      { label: "自动保存", key: "Ctrl+S", detail: "改完约 1 分钟自动保存；也可 Ctrl+S 立刻保存。" },
      { label: "示例笔记", detail: "点下方「打开示例笔记」可加载完整教程，边看边改。" },
    ],
  },
  {
    title: "笔记与目录",
    items: [
      { label: "首次笔记库", detail: "第一次启动会在「文档」下自动创建「Scrivlet」文件夹作为笔记库" },
      { label: "新建笔记", key: "Ctrl+N", detail: "保存到当前笔记所在分类" },
      { label: "新建分类", detail: "在侧边栏创建文件夹" },
      { label: "导入整理", detail: "侧栏选 txt / docx，自动识别攻略类结构并在笔记库根目录生成 md" },
      { label: "快速打开", key: "Ctrl+P", detail: "搜索并切换笔记" },
      { label: "拖拽 / 右键", detail: "按住 ⋮⋮ 手柄拖动排序或移入分类；右键可重命名、移动、删除" },
      { label: "更换目录", detail: "切换整个笔记库的存放位置" },
      { label: "双击 / 拖入 .md", detail: "库外 md 会加入笔记库根目录；同磁盘用硬链接，保存时桌面源文件同步更新" },
    ],
  },
  {
    title: "数学公式 · 怎么插入",
    items: [
      { label: "行内公式", detail: "输入 / → 行内公式 → 弹窗写 LaTeX（如 E = mc^2），公式会嵌在句子里" },
      { label: "公式块", detail: "输入 / → 公式块 → 弹窗写 LaTeX，公式单独占一行、居中显示" },
      { label: "Markdown 写法", detail: "打开 .md 文件时：行内用 $公式$，块级用 $$ 单独成行 $$" },
      { label: "修改公式", detail: "点击已有公式可重新打开弹窗编辑" },
    ],
  },
  {
    title: "数学公式 · LaTeX 语法",
    items: [
      { label: "分数 / 根号", detail: "\\frac{a}{b} 分数；\\sqrt{x} 根号；\\sqrt[3]{x} 三次根" },
      { label: "上下标", detail: "x^2 上标；x_i 下标；多位用花括号 x^{10}、x_{i+1}" },
      { label: "求和 / 积分", detail: "\\sum_{i=1}^{n}；\\int_a^b f(x)\\,dx；\\lim_{x \\to 0}" },
      { label: "希腊字母", detail: "\\alpha \\beta \\gamma \\theta \\pi \\sigma \\omega 等" },
      { label: "关系符号", detail: "\\neq 不等；\\leq \\geq 小于等于 / 大于等于；\\pm 正负号" },
      { label: "括号", detail: "\\left( \\frac{a}{b} \\right) 括号随内容自动变高" },
      { label: "矩阵", detail: "块级公式中用 \\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix}" },
    ],
  },
  {
    title: "流程图",
    items: [
      { label: "插入", detail: "输入 / → 流程图。上方 SVG 预览，下方编辑 Mermaid 源码" },
      { label: "操作", detail: "鼠标移到流程图块上，顶部出现「转为正文 / 删除」（不显示左侧浮动菜单）" },
      { label: "基础语法", detail: "graph TD 自上而下；A[矩形] --> B{判断}；A -->|标签| B 带文字箭头" },
      { label: "自动刷新", detail: "改下方源码后约 0.3 秒更新预览" },
    ],
  },
  {
    title: "文本与块",
    items: [
      { label: "加粗 / 斜体 / 下划线", key: "Ctrl+B / I / U", detail: "先选中文字" },
      { label: "待办列表", detail: "斜杠 → 待办列表；- [ ] 未勾选，- [x] 已勾选" },
      { label: "块菜单", detail: "代码块、引用等：光标在块内时左侧可转为正文或删除" },
      { label: "表格", detail: "斜杠插入表格；表格内右键增删行列" },
      { label: "列表缩进", key: "Tab", detail: "Tab 增加层级；Shift+Tab 减少层级" },
    ],
  },
  {
    title: "界面",
    items: [
      { label: "主题", detail: "工具栏切换亮色 / 暗色" },
      { label: "本教程", detail: "点击 ? 查看摘要；示例笔记含完整语法与练习" },
    ],
  },
];
