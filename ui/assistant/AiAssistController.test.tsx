import { Editor, type JSONContent } from "@tiptap/core";
import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { editorBridge } from "../editor/editorBridge";
import { assistRequests, type AiAssistTrigger } from "./assistRequests";
import { createEditorExtensions } from "../editor/extensions/editorExtensions";
import { getMarkdown } from "../editor/markdown/noteMarkdown";
import { createFakeAssistant } from "../testing/fakeAssistant";
import { installFakeTransport } from "../testing/fakeTransport";
import { AiAssistController } from "./AiAssistController";
import { applyAiResult, type ApplyMode } from "./applyAiResult";

// How each answer was put into the note: the real work, watched.
vi.mock("./applyAiResult", async (importOriginal) => {
  const real = await importOriginal<typeof import("./applyAiResult")>();
  return { ...real, applyAiResult: vi.fn(real.applyAiResult) };
});
const applied = vi.mocked(applyAiResult);

// Many typed keystrokes per test; a loaded machine must not turn that into a failure.
vi.setConfig({ testTimeout: 20_000 });

const p = (text?: string): JSONContent => ({ type: "paragraph", content: text ? [{ type: "text", text }] : [] });
const doc = (...content: JSONContent[]): JSONContent => ({ type: "doc", content });

let editor: Editor;
let fake: ReturnType<typeof createFakeAssistant>;
let transport: ReturnType<typeof installFakeTransport>;

function newEditor(content: JSONContent): Editor {
  const next = new Editor({ extensions: createEditorExtensions(), content });
  editorBridge.bindEditor(next);
  return next;
}

beforeEach(() => {
  fake = createFakeAssistant({ enabled: true, apiKey: "sk-test" });
  transport = installFakeTransport(fake.answer);
  editor = newEditor(doc(p("alpha beta"), p("gamma")));
  editorBridge.getNoteTitle = () => "日记";
});
afterEach(() => {
  editorBridge.bindEditor(null);
  editorBridge.getNoteTitle = null;
  editor.destroy();
});

const requests = () =>
  transport
    .commands()
    .filter(([cmd]) => cmd === "ai_assist")
    .map(([, args]) => args.request);

async function ask(trigger: AiAssistTrigger) {
  render(<AiAssistController />);
  await act(async () => assistRequests.trigger(trigger));
}

const apply = () => userEvent.click(screen.getByRole("button", { name: "应用到笔记" }));

describe("AiAssistController", () => {
  it("registers itself as the bridge's assistant while mounted", () => {
    const { unmount } = render(<AiAssistController />);
    expect(assistRequests.requestAssist).toBeTypeOf("function");
    unmount();
    expect(assistRequests.requestAssist).toBeNull();
  });

  it("sends the note, the selection and the title, never a target language", async () => {
    editor.commands.setTextSelection({ from: 1, to: 6 });
    await ask({ action: "translate" });
    expect(requests()).toEqual([
      { action: "translate", markdown: "alpha beta\n\ngamma", selection: "alpha", noteTitle: "日记" },
    ]);
    expect(screen.getByRole("dialog", { name: "AI 翻译结果" })).toBeInTheDocument();
    expect(screen.getByText("模型：m1")).toBeInTheDocument();
  });

  it("leaves out an empty selection and an empty title", async () => {
    editorBridge.getNoteTitle = () => "";
    await ask({ action: "polish" });
    expect(requests()).toEqual([{ action: "polish", markdown: "alpha beta\n\ngamma" }]);
  });

  it.each<[string, string, [number, number] | null, string, ApplyMode]>([
    ["polish", "a selection", [1, 6], "<p>POLISHED beta</p><p>gamma</p>", "replace-selection"],
    ["polish", "no selection", null, "<p>POLISHED</p>", "replace-document"],
    ["polish", "blanks only", [6, 7], "<p>POLISHED</p>", "replace-document"],
    ["translate", "a selection", [7, 11], "<p>alpha POLISHED</p><p>gamma</p>", "replace-selection"],
    ["summarize", "no selection", null, "<p>alpha beta</p><p>gamma</p><hr><h2>摘要</h2><p>POLISHED</p>", "append"],
  ])("%s with %s", async (action, _label, range, html, mode) => {
    fake.state.assist = () => ({ action, content: "\n POLISHED \n", model: "m1", usage: null });
    if (range) editor.commands.setTextSelection({ from: range[0], to: range[1] });
    // Apply through a snapshot taken at the press of the button, with the request's mode.
    const modes: ApplyMode[] = [];
    const real = editorBridge.getSnapshot.bind(editorBridge);
    const spy = vi.spyOn(editorBridge, "getSnapshot").mockImplementation(() => {
      const snapshot = real();
      return (
        snapshot && {
          ...snapshot,
          edit: (change) => {
            applied.mockClear();
            snapshot.edit(change);
            modes.push(...applied.mock.calls.map((call) => call[2]));
          },
        }
      );
    });
    await ask({ action });
    await apply();
    spy.mockRestore();
    expect(modes).toEqual([mode]);
    expect(editor.getHTML()).toBe(html);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("summary of an empty note has no rule before its heading", async () => {
    editor.commands.setContent(doc(p()));
    fake.state.assist = () => ({ action: "summarize", content: "- 要点", model: "", usage: null });
    await ask({ action: "summarize" });
    expect(screen.queryByText(/模型：/)).toBeNull();
    await apply();
    expect(getMarkdown(editor).trim()).toBe("## 摘要\n\n- 要点");
  });

  it("custom asks for an instruction, sends it trimmed and inserts at the cursor without a selection", async () => {
    fake.state.assist = () => ({ action: "custom", content: "INSERTED", model: "m1", usage: null });
    editor.commands.setTextSelection(6);
    await ask({ action: "custom" });
    const dialog = screen.getByRole("dialog", { name: "AI 自定义指令" });
    expect(dialog).toBeInTheDocument();
    const start = screen.getByRole("button", { name: "开始处理" });
    expect(start).toBeDisabled();
    await userEvent.type(screen.getByPlaceholderText("例如：把选中的内容改成更口语化的攻略说明"), "   ");
    expect(start).toBeDisabled();
    await userEvent.type(screen.getByPlaceholderText("例如：把选中的内容改成更口语化的攻略说明"), "改成口语 ");
    await userEvent.click(start);
    expect(requests()).toEqual([expect.objectContaining({ action: "custom", instruction: "改成口语" })]);
    expect(screen.getByRole("dialog", { name: "AI 自定义结果" })).toBeInTheDocument();
    await apply();
    expect(editor.getHTML()).toBe("<p>alphaINSERTED beta</p><p>gamma</p>");
  });

  it("custom with a selection replaces it", async () => {
    fake.state.assist = () => ({ action: "custom", content: "NEW", model: "m1", usage: null });
    editor.commands.setTextSelection({ from: 7, to: 11 });
    await ask({ action: "custom", instruction: "x" });
    await apply();
    expect(editor.getHTML()).toBe("<p>alpha NEW</p><p>gamma</p>");
  });

  it("closing the instruction dialog drops the request", async () => {
    await ask({ action: "custom" });
    await userEvent.click(screen.getByRole("button", { name: "取消" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(requests()).toEqual([]);
  });

  it("runs one request at a time and drops the ones that come meanwhile", async () => {
    let answer: (value: unknown) => void = () => undefined;
    fake.state.assist = () => new Promise((resolve) => (answer = resolve));
    await ask({ action: "polish" });
    expect(screen.getByRole("status")).toHaveTextContent("AI 润色处理中…");
    await act(async () => assistRequests.trigger({ action: "translate" }));
    await act(async () => assistRequests.trigger({ action: "summarize" }));
    expect(requests()).toHaveLength(1);
    await act(async () => answer({ action: "polish", content: "P", model: "m", usage: null }));
    expect(screen.queryByRole("status")).toBeNull();
    expect(screen.getByRole("dialog", { name: "AI 润色结果" })).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "关闭" }));
    // Free again once the first one ended.
    fake.state.assist = () => ({ action: "translate", content: "T", model: "m", usage: null });
    await act(async () => assistRequests.trigger({ action: "translate" }));
    expect(requests()).toHaveLength(2);
  });

  it.each<[string, () => void, string]>([
    ["switched off", () => (fake.state.stored.enabled = false), "请先在设置中启用 AI 功能"],
    ["without a key", () => (fake.state.stored.apiKey = ""), "请先在设置中配置 API Key"],
    ["without a note", () => editorBridge.bindEditor(null), "请先打开一篇笔记"],
    [
      "when the service refuses",
      () => (fake.state.fail.ai_assist = "AI 请求失败 (401): bad key"),
      "AI 请求失败 (401): bad key",
    ],
    [
      "when the settings cannot be read",
      () => (fake.state.fail.load_ai_config = "解析 AI 配置失败: x"),
      "解析 AI 配置失败: x",
    ],
  ])("fails %s with the exact text", async (_label, arrange, message) => {
    arrange();
    const before = editor.getHTML();
    await ask({ action: "polish" });
    const dialog = screen.getByRole("dialog", { name: "AI 请求失败" });
    expect(dialog).toHaveTextContent(message);
    expect(screen.queryByRole("status")).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "知道了" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(editor.getHTML()).toBe(before);
  });

  it("a blank answer closes the dialog and changes nothing", async () => {
    fake.state.assist = () => ({ action: "polish", content: "  \n ", model: "m", usage: null });
    await ask({ action: "polish" });
    await apply();
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(editor.getHTML()).toBe("<p>alpha beta</p><p>gamma</p>");
  });

  it("refuses to put an answer into another note than the one asked about", async () => {
    fake.state.assist = () => ({ action: "polish", content: "P", model: "m", usage: null });
    await ask({ action: "polish" });
    const other = newEditor(doc(p("other note")));
    await apply();
    expect(screen.getByRole("alert")).toHaveTextContent("已切换到其他笔记，结果未应用");
    expect(other.getHTML()).toBe("<p>other note</p>");
    expect(screen.getByRole("dialog", { name: "AI 润色结果" })).toBeInTheDocument();
    other.destroy();
  });

  it("refuses a selection answer once the selection has changed", async () => {
    fake.state.assist = () => ({ action: "polish", content: "P", model: "m", usage: null });
    editor.commands.setTextSelection({ from: 1, to: 6 });
    await ask({ action: "polish" });
    editor.commands.setTextSelection(3);
    await apply();
    expect(screen.getByRole("alert")).toHaveTextContent("选区已变化，结果未应用");
    expect(editor.getHTML()).toBe("<p>alpha beta</p><p>gamma</p>");
  });

  it("a note's text given by the caller goes to its own handler", async () => {
    const onExternalApply = vi.fn();
    fake.state.assist = () => ({ action: "summarize", content: " - S ", model: "m", usage: null });
    await ask({ action: "summarize", markdown: "disk text", noteTitle: "N", onExternalApply });
    expect(requests()).toEqual([{ action: "summarize", markdown: "disk text", noteTitle: "N" }]);
    expect(screen.queryByRole("button", { name: "另存为摘要笔记" })).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "创建摘要笔记" }));
    expect(onExternalApply).toHaveBeenCalledWith("- S");
    expect(editor.getHTML()).toBe("<p>alpha beta</p><p>gamma</p>");
  });

  it("a request from the open note with a handler also offers to save as a summary note", async () => {
    const onExternalApply = vi.fn();
    await ask({ action: "summarize", onExternalApply });
    const buttons = screen.getAllByRole("button").map((button) => button.textContent);
    expect(buttons).toEqual(["关闭", "另存为摘要笔记", "应用到笔记"]);
    await userEvent.click(screen.getByRole("button", { name: "另存为摘要笔记" }));
    expect(onExternalApply).toHaveBeenCalledWith("答复");
    expect(editor.getHTML()).toBe("<p>alpha beta</p><p>gamma</p>");
  });

  it("without the open note or a handler the result is only shown", async () => {
    await ask({ action: "polish", markdown: "text" });
    await userEvent.click(screen.getByRole("button", { name: "确定" }));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it.each<[string, () => Promise<unknown>]>([
    ["关闭", () => userEvent.click(screen.getByRole("button", { name: "关闭" }))],
    ["Escape", () => userEvent.keyboard("{Escape}")],
    ["the backdrop", () => userEvent.click(document.querySelector(".ai-dialog-overlay")!)],
  ])("%s closes the result without applying", async (_label, close) => {
    await ask({ action: "polish" });
    await close();
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(editor.getHTML()).toBe("<p>alpha beta</p><p>gamma</p>");
  });
});
