import type { Editor } from "@tiptap/core";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { applyTheme } from "../../layout/theme";
import { getMarkdown } from "../markdown/noteMarkdown";
import { createTestEditor, destroyTestEditor, positionOf } from "../testing/editorHelpers";
import { DIAGRAM_LIMITS } from "../heavyNote/limits";
import { mermaidOfNodes } from "../heavyNote/testing/heavyNotes";
import { HOLDS_SELECTION, RENDER_DELAY_MS } from "./MermaidBlockView";
import {
  cleanMermaidSource,
  loadMermaid,
  mermaidErrorMessage,
  removeStrayMermaidNodes,
  type MermaidModule,
} from "./mermaidRenderer";

// The renderer module as each test sets it: every load reads the module's default anew.
const mermaidModule = vi.hoisted(() => ({ load: (): unknown => undefined }));
vi.mock("mermaid", () => ({
  get default() {
    return mermaidModule.load();
  },
}));

function setMermaidModule(load: () => MermaidModule): void {
  mermaidModule.load = load;
}

// A renderer that draws the source as text and, like the real one, leaves a temporary
// element in the body while it works. `hold` keeps renders waiting until released.
function fakeRenderer() {
  let gate: Promise<void> = Promise.resolve();
  let release: () => void = () => undefined;
  const fake = {
    initialize: vi.fn(),
    parse: vi.fn(async (source: string) => {
      if (source.includes("bad")) throw new Error("Parse error on line 1");
      return true;
    }),
    render: vi.fn(async (id: string, source: string) => {
      const temp = document.createElement("div");
      temp.id = `d${id}`;
      document.body.appendChild(temp);
      await gate;
      if (!document.getElementById(`d${id}`)) throw new Error("render container removed");
      temp.remove();
      return { svg: `<svg id="${id}"><text>${source}</text></svg>` };
    }),
    hold(): () => void {
      gate = new Promise((resolve) => (release = resolve));
      return release;
    },
    release: () => release(),
  };
  return fake;
}

let editor: Editor;
let fake: ReturnType<typeof fakeRenderer>;
let loads = 0;

beforeEach(async () => {
  // A renderer for the other theme first: the dark one the last test loaded is not reused.
  setMermaidModule(() => ({ initialize: () => undefined }) as unknown as MermaidModule);
  await loadMermaid("light").catch(() => undefined);
  vi.useFakeTimers();
  fake = fakeRenderer();
  loads = 0;
  setMermaidModule(() => {
    loads += 1;
    return fake as unknown as MermaidModule;
  });
  applyTheme("dark");
});

afterEach(() => {
  if (editor) destroyTestEditor(editor);
  editor = undefined as unknown as Editor;
  vi.useRealTimers();
  document.documentElement.removeAttribute("data-theme");
});

const previews = () => [...document.querySelectorAll(".mermaid-preview")] as HTMLElement[];
const settle = () => vi.advanceTimersByTimeAsync(RENDER_DELAY_MS);

describe("diagram blocks", { timeout: 20_000 }, () => {
  it("shows toolbar, preview and source; renders once after the delay", async () => {
    editor = createTestEditor("```mermaid\ngraph TD\n  A[开始] --> B[结束]\n```\n\n```js\nx\n```");
    const block = document.querySelector(".mermaid-block")!;
    expect(block.querySelector(".mermaid-block-toolbar")).toHaveTextContent("流程图转为正文删除");
    expect(block.querySelector("pre > code.language-mermaid")).toHaveTextContent("graph TD");
    expect(document.querySelectorAll(".mermaid-block")).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(RENDER_DELAY_MS - 1);
    expect(fake.render).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(previews()[0]).toHaveClass("is-rendered");
    expect(previews()[0].querySelector("svg")).toHaveTextContent("开始");
    expect(fake.initialize).toHaveBeenCalledWith({
      startOnLoad: false,
      theme: "dark",
      securityLevel: "strict",
      suppressErrorRendering: true,
    });
  });

  it("marks the block that holds the selection, for its toolbar", async () => {
    editor = createTestEditor("前文\n\n```mermaid\ngraph TD\n```\n\n```mermaid\ngraph LR\n```");
    const marked = () =>
      [...document.querySelectorAll(".mermaid-block")].map((block) => block.classList.contains(HOLDS_SELECTION));
    expect(marked()).toEqual([false, false]);
    editor.commands.setTextSelection(positionOf(editor, "graph TD", 3));
    expect(marked()).toEqual([true, false]);
    editor.commands.setTextSelection(positionOf(editor, "graph LR"));
    expect(marked()).toEqual([false, true]);
    editor.commands.setTextSelection(positionOf(editor, "前文", 1));
    expect(marked()).toEqual([false, false]);
    // A selection running out of the block is not in it.
    editor.commands.setTextSelection({ from: positionOf(editor, "前文"), to: positionOf(editor, "graph TD", 2) });
    expect(marked()).toEqual([false, false]);
  });

  it("keeps the preview's height while it is drawn again", async () => {
    editor = createTestEditor("```mermaid\ngraph TD\n```");
    await settle();
    const preview = previews()[0];
    const release = fake.hold();
    editor.commands.insertContentAt(positionOf(editor, "graph TD", 8), ";");
    await settle();
    expect(preview.querySelector("svg")).toBeNull();
    expect(preview.style.minHeight).not.toBe("");
    release();
    await vi.advanceTimersByTimeAsync(0);
    expect(preview.querySelector("svg")).toHaveTextContent("graph TD;");
    expect(preview.style.minHeight).toBe("");
  });

  it("renders a burst of edits once, after the last", async () => {
    editor = createTestEditor("```mermaid\ngraph TD\n```");
    await settle();
    fake.render.mockClear();
    for (let i = 0; i < 5; i++) {
      editor.commands.insertContentAt(positionOf(editor, "graph TD", 8), ";");
      await vi.advanceTimersByTimeAsync(100);
    }
    expect(fake.render).not.toHaveBeenCalled();
    await settle();
    expect(fake.render).toHaveBeenCalledTimes(1);
    expect(fake.render.mock.calls[0][1]).toBe("graph TD;;;;;");
  });

  it.each([
    {
      name: "a syntax error shows the renderer's message",
      source: "bad",
      text: "Parse error on line 1",
      cls: "has-error",
    },
    {
      name: "a fenced source renders as if unfenced",
      source: "```mermaid\ngraph LR\n```",
      text: "graph LR",
      cls: "is-rendered",
    },
  ])("$name", async ({ source, text, cls }) => {
    editor = createTestEditor({
      type: "doc",
      content: [{ type: "codeBlock", attrs: { language: "mermaid" }, content: [{ type: "text", text: source }] }],
    });
    await settle();
    expect(previews()[0]).toHaveClass(cls);
    expect(previews()[0]).toHaveTextContent(text);
  });

  it.each([
    [
      "of 81 nodes",
      mermaidOfNodes(DIAGRAM_LIMITS.nodes + 1),
      "流程图过大（81 个节点，上限 80 个），未渲染，以源码显示",
    ],
    [
      "of 5,020 characters",
      `graph TD\n  A[${"字".repeat(DIAGRAM_LIMITS.chars)}] --> B`,
      "流程图过大（5020 个字符，上限 5000 个），未渲染，以源码显示",
    ],
  ])("a diagram %s is shown as its source with a notice, and kept whole", async (_name, source, notice) => {
    editor = createTestEditor("```mermaid\n" + source + "\n```\n");
    await settle();
    expect(fake.render).not.toHaveBeenCalled();
    expect(previews()[0]).toHaveClass("is-too-big");
    expect(previews()[0].textContent).toBe(notice);
    expect(getMarkdown(editor)).toBe("```mermaid\n" + source + "\n```");
  });

  it("a diagram of 80 nodes is drawn", async () => {
    editor = createTestEditor("```mermaid\n" + mermaidOfNodes(DIAGRAM_LIMITS.nodes) + "\n```\n");
    await settle();
    expect(previews()[0]).toHaveClass("is-rendered");
  });

  it("an empty source leaves the preview empty", async () => {
    editor = createTestEditor("```mermaid\n```");
    await settle();
    expect(previews()[0]).toBeEmptyDOMElement();
    expect(previews()[0].className).toBe("mermaid-preview");
    expect(fake.render).not.toHaveBeenCalled();
  });

  it("a failed load shows the message in every block until the theme changes", async () => {
    setMermaidModule(() => {
      loads += 1;
      throw new Error("Failed to fetch dynamically imported module");
    });
    editor = createTestEditor("```mermaid\ngraph TD\n```\n\n```mermaid\ngraph LR\n```");
    await settle();
    expect(previews().map((p) => p.textContent)).toEqual([
      "Failed to fetch dynamically imported module",
      "Failed to fetch dynamically imported module",
    ]);
    expect(loads).toBe(1);
    applyTheme("light");
    await vi.advanceTimersByTimeAsync(0);
    expect(loads).toBe(2);
  });

  it("all blocks share one renderer per theme; a theme change re-renders every block at once", async () => {
    editor = createTestEditor("```mermaid\ngraph TD\n```\n\n```mermaid\ngraph LR\n```\n\n```mermaid\ngraph BT\n```");
    await settle();
    expect(loads).toBe(1);
    expect(fake.initialize).toHaveBeenCalledTimes(1);
    fake.render.mockClear();
    applyTheme("light");
    await vi.advanceTimersByTimeAsync(0);
    expect(fake.render).toHaveBeenCalledTimes(3);
    expect(fake.initialize).toHaveBeenCalledTimes(2);
    expect(fake.initialize).toHaveBeenLastCalledWith(expect.objectContaining({ theme: "neutral" }));
    expect(previews().every((p) => p.classList.contains("is-rendered"))).toBe(true);
  });

  it("one block's clean-up leaves another block's running render alone", async () => {
    editor = createTestEditor("```mermaid\ngraph TD\n```\n\n```mermaid\nbad\n```");
    fake.hold();
    await settle();
    // The second block failed at once and cleaned up; the first is still rendering.
    expect(previews()[1]).toHaveClass("has-error");
    fake.release();
    await vi.advanceTimersByTimeAsync(0);
    expect(previews()[0]).toHaveClass("is-rendered");
    expect(document.querySelectorAll('body > [id^="dikf-mermaid"], body > [id^="ikf-mermaid"]')).toHaveLength(0);
  });

  it("a superseded render never touches the preview", async () => {
    editor = createTestEditor("```mermaid\ngraph TD\n```");
    const releaseFirst = fake.hold();
    await settle();
    editor.commands.insertContentAt(positionOf(editor, "graph TD", 8), "X");
    const releaseSecond = fake.hold();
    await settle();
    releaseFirst();
    await vi.advanceTimersByTimeAsync(0);
    expect(previews()[0].querySelector("svg")).toBeNull();
    releaseSecond();
    await vi.advanceTimersByTimeAsync(0);
    expect(previews()[0].querySelector("svg")).toHaveTextContent("graph TDX");
  });

  it("removes leftovers of finished renders outside diagram blocks", () => {
    document.body.insertAdjacentHTML(
      "beforeend",
      '<div id="dikf-mermaid-9-x"></div><svg id="ikf-mermaid-9-x"></svg><div id="other"></div>',
    );
    removeStrayMermaidNodes();
    expect(document.getElementById("dikf-mermaid-9-x")).toBeNull();
    expect(document.getElementById("ikf-mermaid-9-x")).toBeNull();
    expect(document.getElementById("other")).not.toBeNull();
    document.getElementById("other")!.remove();
  });

  it.each([
    { button: "删除", output: "a" },
    { button: "转为正文", output: "a\n\ngraph TD A--&gt;B".replace(" A", "\nA") },
  ])("the toolbar's $button", async ({ button }) => {
    editor = createTestEditor("a\n\n```mermaid\ngraph TD\nA-->B\n```");
    const target = [...document.querySelectorAll(".mermaid-block-btn")].find((b) => b.textContent === button)!;
    target.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, cancelable: true }));
    if (button === "删除") expect(getMarkdown(editor)).toBe("a");
    else {
      expect(document.querySelector(".mermaid-block")).toBeNull();
      expect(editor.getJSON().content![1]).toEqual({
        type: "paragraph",
        content: [{ type: "text", text: "graph TD\nA-->B" }],
      });
    }
  });

  it("a press on the preview puts the cursor at the start of the source", () => {
    editor = createTestEditor("a\n\n```mermaid\ngraph TD\n```");
    previews()[0].dispatchEvent(new MouseEvent("mousedown", { bubbles: true, cancelable: true }));
    expect(editor.state.selection.from).toBe(positionOf(editor, "graph TD"));
  });
});

describe("diagram helpers", () => {
  it.each([
    ["graph TD", "graph TD"],
    ["  \r\ngraph TD\r\nA-->B\r\n  ", "graph TD\nA-->B"],
    ["```mermaid\ngraph TD\n```", "graph TD"],
    ["```MERMAID  graph TD\n```  ", "graph TD"],
    ["```\ngraph TD\n```", "graph TD"],
  ])("cleanMermaidSource(%j)", (input, output) => {
    expect(cleanMermaidSource(input)).toBe(output);
  });

  it.each([
    [new Error("  Lexical error  "), "Lexical error"],
    [new Error("DOMPurify is not available"), "流程图渲染失败，请重启应用后重试"],
    [new Error("   "), "流程图语法有误，请检查下方代码"],
    ["text", "流程图语法有误，请检查下方代码"],
    [{ message: "from an object" }, "from an object"],
    [null, "流程图语法有误，请检查下方代码"],
  ])("mermaidErrorMessage(%j)", (error, message) => {
    expect(mermaidErrorMessage(error)).toBe(message);
  });
});
