import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { ThemeProvider } from "../layout/ThemeProvider";
import { ConfirmDeleteDialog, deleteNamesText } from "./ConfirmDeleteDialog";
import { helpSections, helpTips } from "./helpContent";
import { HelpGuide, ThemeToggle } from "./HelpGuide";
import { NewFolderDialog, NewNoteDialog, RenameNoteDialog, noteNameOf } from "./NameDialogs";
import { QuickOpen, quickOpenMatches } from "./QuickOpen";
import { tutorialNoteFileName } from "./tutorialNote";
import { tutorialNoteMarkdown } from "./tutorialNoteText";

const button = (name: string) => screen.getByText(name, { selector: "button" });
const field = () => document.querySelector<HTMLInputElement>(".modal-input-group input")!;

describe("QuickOpen", () => {
  const files = Array.from({ length: 25 }, (_, i) => ({
    path: `/v/${i < 3 ? "Work/" : ""}n${String(i).padStart(2, "0")}.md`,
    relative: `${i < 3 ? "Work/" : ""}n${String(i).padStart(2, "0")}.md`,
  }));

  it.each<[string, string, number, string | undefined]>([
    ["empty query: first 20", "", 20, "Work/n00.md"],
    ["blank query: first 20", "   ", 20, "Work/n00.md"],
    ["other letter case", "N2", 5, "n20.md"],
    ["a folder name lists its notes", "work", 3, "Work/n00.md"],
    ["no match", "zzz", 0, undefined],
  ])("%s", (_label, query, count, first) => {
    const matches = quickOpenMatches(files, query);
    expect(matches).toHaveLength(count);
    expect(matches[0]?.relative).toBe(first);
  });

  it("focuses the search, picks with the pointer and resets on close", () => {
    const onSelect = vi.fn();
    const onClose = vi.fn();
    const { rerender } = render(<QuickOpen files={files} open onClose={onClose} onSelect={onSelect} />);
    const input = screen.getByPlaceholderText("输入关键词搜索笔记…");
    expect(document.activeElement).toBe(input);
    expect(document.querySelector(".modal-overlay")).toHaveClass("quick-open-overlay");
    fireEvent.change(input, { target: { value: "n24" } });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(onSelect).not.toHaveBeenCalled();
    fireEvent.click(screen.getByText("n24.md"));
    expect(onSelect).toHaveBeenCalledWith("/v/n24.md");
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.change(input, { target: { value: "none" } });
    expect(screen.getByText("未找到匹配的笔记")).toHaveClass("quick-open-empty");
    rerender(<QuickOpen files={files} open={false} onClose={onClose} onSelect={onSelect} />);
    expect(document.querySelector(".quick-open-panel")).toBeNull();
    rerender(<QuickOpen files={files} open onClose={onClose} onSelect={onSelect} />);
    expect(screen.getByPlaceholderText("输入关键词搜索笔记…")).toHaveValue("");
  });
});

describe("name dialogs", () => {
  it.each<[string, string]>([
    ["plan", "plan"],
    ["  plan.MD ", "plan"],
    ["a.md.md", "a.md"],
    ["x/y", "x/y"],
    ["   ", ""],
    [".md", ""],
  ])("note name of %j is %j", (typed, name) => {
    expect(noteNameOf(typed)).toBe(name);
  });

  it("new note: texts, the proposed name selected, submit with Enter", () => {
    const onSubmit = vi.fn();
    const onClose = vi.fn();
    render(<NewNoteDialog open folderPath="" onClose={onClose} onSubmit={onSubmit} />);
    expect(screen.getByText("新建笔记")).toHaveClass("modal-title");
    expect(screen.getByText("输入笔记名称，确认后将创建新笔记")).toHaveClass("modal-hint");
    expect(screen.getByText("保存至")).toHaveClass("modal-location-label");
    expect(screen.getByText("根目录")).toHaveClass("modal-location-value");
    expect(screen.getByText(".md")).toHaveClass("modal-input-ext");
    const input = field();
    expect(input).toHaveAttribute("name", "filename");
    expect(input).toHaveAttribute("placeholder", "请输入笔记名称");
    expect(input).toHaveAttribute("autocomplete", "off");
    expect(input).toHaveValue("未命名");
    expect(document.activeElement).toBe(input);
    expect([input.selectionStart, input.selectionEnd]).toEqual([0, 3]);
    fireEvent.change(input, { target: { value: "  周报.MD " } });
    fireEvent.submit(input.form!);
    expect(onSubmit).toHaveBeenCalledWith("周报");
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("a blank name keeps the dialog open; 取消 and Escape close it", () => {
    const onSubmit = vi.fn();
    const onClose = vi.fn();
    render(<NewNoteDialog open folderPath="工作/周报" onClose={onClose} onSubmit={onSubmit} />);
    expect(screen.getByText("工作/周报")).toHaveClass("modal-location-value");
    fireEvent.change(field(), { target: { value: "   " } });
    fireEvent.click(button("创建"));
    expect(onSubmit).not.toHaveBeenCalled();
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(button("取消"));
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it("a new opening starts from the proposed name again", () => {
    const props = { folderPath: "", onClose: vi.fn(), onSubmit: vi.fn() };
    const { rerender } = render(<NewNoteDialog open defaultName="a" {...props} />);
    fireEvent.change(field(), { target: { value: "edited" } });
    rerender(<NewNoteDialog open={false} defaultName="a" {...props} />);
    rerender(<NewNoteDialog open defaultName="a" {...props} />);
    expect(field()).toHaveValue("a");
    rerender(<NewNoteDialog open defaultName="b" {...props} />);
    expect(field()).toHaveValue("b");
  });

  it("new folder: empty field, keeps .md and slashes, no suffix", () => {
    const onSubmit = vi.fn();
    render(<NewFolderDialog open parentPath="a" onClose={vi.fn()} onSubmit={onSubmit} />);
    expect(screen.getByText("新建分类")).toHaveClass("modal-title");
    expect(screen.getByText("输入新的分类名称")).toBeInTheDocument();
    expect(screen.getByText("创建至")).toBeInTheDocument();
    expect(screen.getByText("a")).toHaveClass("modal-location-value");
    const input = field();
    expect(input).toHaveValue("");
    expect(input).toHaveAttribute("name", "foldername");
    expect(input).toHaveAttribute("placeholder", "请输入分类名称");
    expect(document.activeElement).toBe(input);
    expect(document.querySelector(".modal-input-ext")).toBeNull();
    fireEvent.change(input, { target: { value: " /x/y.md/ " } });
    fireEvent.click(button("创建"));
    expect(onSubmit).toHaveBeenCalledWith("/x/y.md/");
  });

  it("rename: current name selected; an unchanged name is still submitted", () => {
    const onSubmit = vi.fn();
    render(<RenameNoteDialog open folderPath="" defaultName="旧名" onClose={vi.fn()} onSubmit={onSubmit} />);
    expect(screen.getByText("重命名")).toHaveClass("modal-title");
    expect(screen.getByText("仅更改文件名，不会改变所在分类")).toBeInTheDocument();
    expect(screen.getByText("所在位置")).toBeInTheDocument();
    expect(screen.getByText("根目录")).toBeInTheDocument();
    const input = field();
    expect(input).not.toHaveAttribute("name");
    expect([input.selectionStart, input.selectionEnd]).toEqual([0, 2]);
    fireEvent.click(button("确定"));
    expect(onSubmit).toHaveBeenCalledWith("旧名");
  });

  it("a click on the backdrop closes; a click in the panel does not", () => {
    const onClose = vi.fn();
    render(<NewNoteDialog open onClose={onClose} onSubmit={vi.fn()} />);
    const overlay = document.querySelector(".modal-overlay")!;
    fireEvent.mouseDown(field());
    fireEvent.click(field());
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(overlay);
    fireEvent.click(overlay);
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe("ConfirmDeleteDialog", () => {
  it.each<[string[], string]>([
    [["a.md"], "a.md"],
    [["a.md", "b.md"], "a.md、b.md"],
    [["a.md", "b.md", "c.md"], "a.md、b.md、c.md"],
    [["a.md", "b.md", "c.md", "d.md"], "a.md、b.md 等 4 篇笔记"],
  ])("names text of %j", (names, text) => {
    expect(deleteNamesText(names)).toBe(text);
  });

  function open(names: string[]) {
    const onClose = vi.fn();
    const onConfirm = vi.fn();
    render(<ConfirmDeleteDialog open fileNames={names} onClose={onClose} onConfirm={onConfirm} />);
    return { onClose, onConfirm };
  }

  it("shows the sentence, the count on the button and focuses 取消", () => {
    open(["a.md", "b.md", "c.md", "d.md"]);
    const panel = document.querySelector(".modal-panel")!;
    expect(panel).toHaveClass("confirm-delete-panel");
    expect(panel).toHaveAttribute("aria-labelledby", "confirm-delete-title");
    expect(screen.getByText("确认删除")).toHaveAttribute("id", "confirm-delete-title");
    expect(panel.querySelector(".confirm-delete-text")).toHaveTextContent(
      "确定要删除「a.md、b.md 等 4 篇笔记」吗？删除后无法恢复。",
    );
    expect(panel.querySelector("strong")).toHaveTextContent("a.md、b.md 等 4 篇笔记");
    expect(button("删除 (4)")).toHaveClass("btn-danger");
    expect(document.activeElement).toBe(button("取消"));
  });

  it("one note: the button reads 删除", () => {
    open(["a.md"]);
    expect(button("删除")).toBeInTheDocument();
  });

  it.each<[string, string[], boolean]>([
    ["Enter at once closes without deleting", ["Enter"], false],
    ["ArrowRight then Enter deletes", ["ArrowRight", "Enter"], true],
    ["ArrowRight, ArrowLeft, Enter does not delete", ["ArrowRight", "ArrowLeft", "Enter"], false],
    ["Escape closes", ["Escape"], false],
  ])("%s", (_label, keys, deletes) => {
    const { onClose, onConfirm } = open(["a.md", "b.md"]);
    for (const key of keys) act(() => void fireEvent.keyDown(window, { key }));
    expect(onConfirm).toHaveBeenCalledTimes(deletes ? 1 : 0);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("marks the button the arrows chose; the focus moved by Tab does not change what Enter does", () => {
    const { onClose, onConfirm } = open(["a.md"]);
    const chosen = () =>
      [...document.querySelectorAll(".confirm-delete-panel .btn[data-chosen]")].map((b) => b.textContent);
    expect(chosen()).toEqual(["取消"]);
    fireEvent.keyDown(window, { key: "ArrowRight" });
    expect(chosen()).toEqual(["删除"]);
    act(() => button("取消").focus());
    expect(chosen()).toEqual(["删除"]);
    fireEvent.keyDown(window, { key: "ArrowLeft" });
    expect(chosen()).toEqual(["取消"]);
    act(() => button("删除").focus());
    expect(chosen()).toEqual(["取消"]);
    fireEvent.keyDown(window, { key: "Enter" });
    expect(onConfirm).not.toHaveBeenCalled();
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("ArrowRight focuses 删除; a click on it confirms and closes", () => {
    const { onClose, onConfirm } = open(["a.md", "b.md"]);
    fireEvent.keyDown(window, { key: "ArrowRight" });
    expect(document.activeElement).toBe(button("删除 (2)"));
    fireEvent.click(button("删除 (2)"));
    expect(onConfirm).toHaveBeenCalledTimes(1);
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe("help", () => {
  it("the tooltip lists the tips and the button opens the tutorial", () => {
    const onOpenSample = vi.fn();
    render(<HelpGuide onOpenSample={onOpenSample} />);
    const tooltip = document.getElementById("help-guide-tooltip")!;
    expect(tooltip).toHaveAttribute("role", "tooltip");
    expect(tooltip).toHaveTextContent(`快速提示${helpTips.map((tip) => `·${tip}`).join("")}`);
    const help = screen.getByLabelText("使用教程");
    expect(help).toHaveClass("help-guide-btn");
    expect(help).toHaveAttribute("aria-describedby", "help-guide-tooltip");
    fireEvent.click(help);
    const panel = document.querySelector(".modal-panel")!;
    expect(panel).toHaveClass("modal-panel-wide", "tutorial-dialog");
    // The tip shows while the pointer or the focus is in its wrapper: the dialog is not in it,
    // and the tip keeps away while the tutorial is open and after, until the pointer leaves.
    expect(panel.closest(".help-guide")).toBeNull();
    const wrapper = help.closest(".help-guide")!;
    expect(wrapper).toHaveClass("is-quiet");
    fireEvent.pointerLeave(wrapper);
    expect(wrapper).toHaveClass("is-quiet");
    expect(panel.querySelector(".tutorial-intro")).toHaveTextContent(
      "下面是常用操作摘要。完整 LaTeX / 流程图语法与练习清单，请点底部 打开示例笔记 边看边试。",
    );
    expect([...panel.querySelectorAll(".tutorial-section-title")].map((el) => el.textContent)).toEqual(
      helpSections.map((section) => section.title),
    );
    expect(panel.querySelectorAll(".tutorial-row")).toHaveLength(33);
    expect([...panel.querySelectorAll(".tutorial-key")].map((el) => el.textContent)).toEqual([
      "Ctrl+S",
      "Ctrl+N",
      "Ctrl+P",
      "Ctrl+B / I / U",
      "Tab",
    ]);
    fireEvent.click(button("打开示例笔记"));
    expect(onOpenSample).toHaveBeenCalledTimes(1);
    expect(document.querySelector(".tutorial-dialog")).toBeNull();
    expect(wrapper).toHaveClass("is-quiet");
    fireEvent.pointerLeave(wrapper);
    expect(wrapper).not.toHaveClass("is-quiet");
    fireEvent.click(help);
    fireEvent.click(button("知道了"));
    expect(document.querySelector(".tutorial-dialog")).toBeNull();
    expect(onOpenSample).toHaveBeenCalledTimes(1);
  });

  it("the theme toggle names the theme it switches to", () => {
    render(
      <ThemeProvider>
        <ThemeToggle />
      </ThemeProvider>,
    );
    const toggle = document.querySelector(".theme-toggle")!;
    const before = document.documentElement.dataset.theme === "light" ? "light" : "dark";
    const expectations = {
      dark: ["☀亮色", "切换为亮色主题", "当前暗色主题，切换为亮色"],
      light: ["☾暗色", "切换为暗色主题", "当前亮色主题，切换为暗色"],
    };
    const check = (theme: "dark" | "light") => {
      const [text, title, label] = expectations[theme];
      expect(toggle).toHaveTextContent(text);
      expect(toggle).toHaveAttribute("title", title);
      expect(toggle).toHaveAttribute("aria-label", label);
    };
    check(before);
    fireEvent.click(toggle);
    check(before === "dark" ? "light" : "dark");
  });

  it("the tutorial note is Markdown at the vault root that starts with its title", () => {
    expect(tutorialNoteFileName).toBe("教程示例.md");
    expect(tutorialNoteMarkdown.split("\n")[0]).toBe("# Scrivlet · 新手教程");
    for (const part of ["```mermaid", "$$", "- [ ] ", "| Ctrl+S | 立即保存 |", "\\frac{a}{b}", "```python"]) {
      expect(tutorialNoteMarkdown).toContain(part);
    }
  });
});
