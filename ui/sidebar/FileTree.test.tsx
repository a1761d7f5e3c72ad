import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { FileTree, type FileTreeProps } from "./FileTree";
import { buildVaultTree } from "./tree";
import type { VaultTreeNode } from "./types";

const V = "/v";
const entries = (relatives: string[]) => relatives.map((relative) => ({ path: `${V}/${relative}`, relative }));

// Displayed order: folder a (x.md, y.md), folder b (z.md), folder e (empty), then r1..r3.
const order = { "": ["a", "b", "e", "r1.md", "r2.md", "r3.md"], a: ["x.md", "y.md"], b: ["z.md"] };
const sample = buildVaultTree(entries(["a/x.md", "a/y.md", "b/z.md", "r1.md", "r2.md", "r3.md"]), ["e"], order);

function setup(overrides: Partial<FileTreeProps> = {}, nodes: VaultTreeNode[] = sample) {
  const props: FileTreeProps = {
    nodes,
    activePath: "",
    onSelect: vi.fn(),
    onCreateInFolder: vi.fn(),
    onCreateSubfolder: vi.fn(),
    onMoveFile: vi.fn(),
    onMoveFiles: vi.fn(),
    onTreeDrop: vi.fn(),
    onDeleteFiles: vi.fn(),
    onRenameFile: vi.fn(),
    onAiSummarize: vi.fn(),
    aiAvailable: false,
    ...overrides,
  };
  const view = render(<FileTree {...props} />);
  return { props, view, rerender: (next: Partial<FileTreeProps>) => view.rerender(<FileTree {...props} {...next} />) };
}

const row = (relative: string) => document.querySelector<HTMLElement>(`[data-tree-relative="${relative}"]`)!;
const selected = () =>
  [...document.querySelectorAll<HTMLElement>(".file-tree-row.selected")].map((el) => el.dataset.treeRelative);
const scroll = () => document.querySelector<HTMLElement>(".file-tree-scroll")!;

afterEach(() => vi.restoreAllMocks());

describe("rows", () => {
  it("carry the data attributes the hit test and the marquee read", () => {
    setup();
    const x = row("a/x.md");
    expect(x.dataset).toMatchObject({
      treeRow: "",
      treeKind: "file",
      treeName: "x.md",
      treeParent: "a",
      treeIndex: "0",
      treeFilePath: "/v/a/x.md",
      nested: "true",
    });
    expect(row("r2.md").dataset).toMatchObject({ treeParent: "", treeIndex: "4" });
    expect(row("r2.md").dataset.nested).toBeUndefined();
    expect(row("b").dataset).toMatchObject({ treeKind: "folder", treeIndex: "1", treeParent: "" });
    expect(row("b").dataset.treeFilePath).toBeUndefined();
  });

  it("show counts, chevrons and the split note name", () => {
    setup();
    expect(within(row("a")).getByText("2")).toHaveClass("file-tree-count");
    expect(within(row("a")).getByLabelText("收起分类")).toHaveTextContent("▾");
    expect(row("a")).toHaveClass("expanded");
    expect(row("e").querySelector(".file-tree-chevron.placeholder")).not.toBeNull();
    expect(row("e").querySelector(".file-tree-count")).toBeNull();
    expect(within(row("r1.md")).getByText("r1")).toHaveClass("file-tree-file-base");
    expect(within(row("r1.md")).getByText(".md")).toHaveClass("file-tree-file-ext");
    expect(row("r1.md")).toHaveAttribute("title", "/v/r1.md");
    expect(screen.getByLabelText("拖动分类 a")).toHaveClass("file-tree-drag-handle");
    expect(screen.getByLabelText("拖动笔记 r1.md")).toHaveClass("file-tree-drag-handle");
  });

  it("collapse and expand only through the chevron", () => {
    const { props } = setup();
    fireEvent.click(row("a"));
    expect(row("a/x.md")).not.toBeNull();
    fireEvent.click(within(row("a")).getByLabelText("收起分类"));
    expect(row("a/x.md")).toBeNull();
    expect(within(row("a")).getByLabelText("展开分类")).toHaveTextContent("▸");
    expect(row("a")).not.toHaveClass("expanded");
    fireEvent.click(within(row("a")).getByLabelText("展开分类"));
    expect(row("a/x.md")).not.toBeNull();
    expect(props.onSelect).not.toHaveBeenCalled();
  });

  it("draws only the rows near the viewport of a large tree", () => {
    const many = Array.from({ length: 5000 }, (_, i) => `n${String(i).padStart(5, "0")}.md`);
    setup({}, buildVaultTree(entries(many), [], { "": many }));
    const drawn = document.querySelectorAll("[data-tree-row]").length;
    expect(drawn).toBeGreaterThan(10);
    expect(drawn).toBeLessThan(100);
    expect(document.querySelector<HTMLElement>(".file-tree-root")!.style.height).toBe(`${5000 * 32}px`);
    const container = scroll();
    container.scrollTop = 32 * 3000;
    fireEvent.scroll(container);
    expect(row("n03000.md")).not.toBeNull();
    expect(row("n00000.md")).toBeNull();
  });
});

describe("selection", () => {
  it("a click selects the note alone and opens it", () => {
    const { props } = setup();
    fireEvent.click(row("r1.md"));
    expect(props.onSelect).toHaveBeenCalledWith("/v/r1.md");
    expect(selected()).toEqual(["r1.md"]);
    expect(scroll()).toHaveClass("is-focused");
  });

  it("Enter and Space on a focused note act as a click; a click on the handle does not", () => {
    const { props } = setup();
    fireEvent.keyDown(row("r1.md"), { key: "Enter" });
    fireEvent.keyDown(row("r2.md"), { key: " " });
    fireEvent.click(screen.getByLabelText("拖动笔记 r3.md"));
    expect(props.onSelect).toHaveBeenNthCalledWith(1, "/v/r1.md");
    expect(props.onSelect).toHaveBeenNthCalledWith(2, "/v/r2.md");
    expect(props.onSelect).toHaveBeenCalledTimes(2);
  });

  it("Ctrl or Cmd toggles without opening; the bulk bar shows from two notes on", () => {
    const { props } = setup();
    fireEvent.click(row("r1.md"));
    fireEvent.click(row("a/y.md"), { ctrlKey: true });
    expect(selected()).toEqual(["a/y.md", "r1.md"]);
    expect(screen.getByText("已选 2 篇")).toHaveClass("file-tree-bulk-count");
    fireEvent.click(row("r1.md"), { metaKey: true });
    expect(selected()).toEqual(["a/y.md"]);
    expect(document.querySelector(".file-tree-bulk-bar")).toBeNull();
    expect(props.onSelect).toHaveBeenCalledTimes(1);
  });

  it("Shift selects the range from the last clicked note in display order, without opening", () => {
    const { props } = setup();
    fireEvent.click(row("a/y.md"));
    fireEvent.click(row("r2.md"), { shiftKey: true });
    expect(selected()).toEqual(["a/y.md", "b/z.md", "r1.md", "r2.md"]);
    fireEvent.click(row("a/x.md"), { shiftKey: true });
    expect(selected()).toEqual(["a/x.md", "a/y.md"]);
    expect(props.onSelect).toHaveBeenCalledTimes(1);
  });

  it("follows the open note only while nothing is selected, and drops notes that left the tree", () => {
    const { rerender } = setup({ activePath: "/v/r1.md" });
    expect(selected()).toEqual(["r1.md"]);
    fireEvent.click(row("r2.md"), { ctrlKey: true });
    rerender({ activePath: "/v/r3.md" });
    expect(selected()).toEqual(["r1.md", "r2.md"]);
    rerender({
      activePath: "/v/r3.md",
      nodes: buildVaultTree(entries(["a/x.md", "r2.md", "r3.md"]), [], order),
    });
    expect(selected()).toEqual(["r2.md"]);
  });

  it("bulk bar: 删除 asks for the selection at once; 取消 clears it; 移动 moves through the dialog", () => {
    const { props } = setup();
    fireEvent.click(row("r1.md"));
    fireEvent.click(row("r3.md"), { ctrlKey: true });
    fireEvent.click(screen.getByText("删除", { selector: "button" }));
    expect(props.onDeleteFiles).toHaveBeenCalledWith(["/v/r1.md", "/v/r3.md"]);

    fireEvent.click(screen.getByText("移动", { selector: "button" }));
    const dialog = document.querySelector<HTMLElement>("[role=dialog]")!;
    expect(within(dialog).getByText("移动 2 篇笔记")).toHaveAttribute("id", "bulk-move-title");
    expect(within(dialog).getByText("选择目标分类，所有选中笔记将移动到该位置。")).toBeInTheDocument();
    const targets = [...dialog.querySelectorAll<HTMLElement>(".bulk-move-item")];
    expect(targets.map((b) => b.textContent)).toEqual(["根目录", "a", "b", "e"]);
    // Each led by the folder glyph the tree draws, a shape rather than a character.
    for (const target of targets)
      expect(target.querySelector(".file-context-menu-move-icon > svg path")).not.toBeNull();
    expect(document.activeElement).toBe(targets[0]);
    fireEvent.click(targets[1]);
    expect(props.onMoveFiles).toHaveBeenCalledWith(["/v/r1.md", "/v/r3.md"], "a");
    expect(document.querySelector("[role=dialog]")).toBeNull();
    expect(selected()).toEqual([]);

    fireEvent.click(row("r1.md"));
    fireEvent.click(row("r2.md"), { ctrlKey: true });
    fireEvent.click(screen.getByText("取消", { selector: "button" }));
    expect(selected()).toEqual([]);
  });
});

describe("Delete key", () => {
  it("asks for the selection, or the open note, only while the tree has the focus", () => {
    const { props } = setup({ activePath: "/v/r1.md" });
    fireEvent.keyDown(window, { key: "Delete" });
    expect(props.onDeleteFiles).not.toHaveBeenCalled();
    act(() => scroll().focus());
    fireEvent.keyDown(scroll(), { key: "Backspace" });
    expect(props.onDeleteFiles).not.toHaveBeenCalled();
    fireEvent.keyDown(scroll(), { key: "Delete" });
    expect(props.onDeleteFiles).toHaveBeenLastCalledWith(["/v/r1.md"]);
    fireEvent.click(row("r2.md"), { ctrlKey: true });
    fireEvent.keyDown(scroll(), { key: "Delete" });
    expect(props.onDeleteFiles).toHaveBeenLastCalledWith(["/v/r1.md", "/v/r2.md"]);
  });

  it("does nothing in an input or while a dialog is open", () => {
    const { props } = setup({ activePath: "/v/r1.md" });
    const input = document.createElement("input");
    document.body.append(input);
    act(() => scroll().focus());
    fireEvent.keyDown(input, { key: "Delete" });
    const overlay = document.createElement("div");
    overlay.className = "modal-overlay";
    document.body.append(overlay);
    fireEvent.keyDown(scroll(), { key: "Delete" });
    expect(props.onDeleteFiles).not.toHaveBeenCalled();
    overlay.remove();
    input.remove();
  });
});

describe("the tree's focus follows the real focus", () => {
  const deleteOnBody = () => fireEvent.keyDown(document.activeElement ?? document.body, { key: "Delete" });

  it.each<[string, () => void]>([
    ["to the page's body", () => act(() => (document.activeElement as HTMLElement).blur())],
    [
      "to a dialog's button",
      () => {
        const button = document.createElement("button");
        document.body.append(button);
        act(() => button.focus());
      },
    ],
    [
      "to an editor that then goes, the focus falling to the body",
      () => {
        const editor = document.createElement("div");
        editor.tabIndex = 0;
        document.body.append(editor);
        act(() => editor.focus());
        act(() => editor.remove());
      },
    ],
  ])("Delete does nothing once the focus went %s", (_label, leave) => {
    const { props } = setup({ activePath: "/v/r1.md" });
    fireEvent.click(row("r2.md"));
    expect(scroll()).toHaveClass("is-focused");
    leave();
    deleteOnBody();
    expect(props.onDeleteFiles).not.toHaveBeenCalled();
    expect(scroll()).not.toHaveClass("is-focused");
    document.querySelectorAll("body > button").forEach((el) => el.remove());
  });

  it("a focused row that leaves the page, then a note written in, then a dialog closed: Delete does nothing", () => {
    const { props, rerender } = setup({ activePath: "/v/r1.md" });
    act(() => row("r2.md").focus());
    const fewer = buildVaultTree(entries(["a/x.md", "a/y.md", "b/z.md", "r1.md", "r3.md"]), ["e"], order);
    rerender({ nodes: fewer });
    const editor = document.createElement("div");
    editor.tabIndex = 0;
    document.body.append(editor);
    act(() => editor.focus());
    expect(scroll()).not.toHaveClass("is-focused");
    act(() => editor.remove());
    deleteOnBody();
    expect(props.onDeleteFiles).not.toHaveBeenCalled();
  });

  it("a focused row scrolled out of the drawn rows leaves the focus on the tree", () => {
    const many = buildVaultTree(
      entries(Array.from({ length: 300 }, (_, i) => `n${String(i).padStart(3, "0")}.md`)),
      [],
      {},
    );
    const { props } = setup({}, many);
    const first = row("n000.md");
    act(() => first.focus());
    expect(scroll()).toHaveClass("is-focused");
    act(() => {
      scroll().scrollTop = 200 * 32;
      fireEvent.scroll(scroll());
    });
    expect(first.isConnected).toBe(false);
    expect(document.activeElement).toBe(scroll());
    expect(scroll()).toHaveClass("is-focused");
    fireEvent.click(row("n200.md"), { ctrlKey: true });
    deleteOnBody();
    expect(props.onDeleteFiles).toHaveBeenCalledWith(["/v/n200.md"]);
  });
});

describe("marquee", () => {
  // jsdom lays nothing out: the list's box is at 0, so row i spans i*32 .. i*32+32.
  const press = (x: number, y: number, init: object = {}) =>
    fireEvent.pointerDown(row("a"), { button: 0, pointerId: 1, clientX: x, clientY: y, ...init });
  const move = (x: number, y: number) => fireEvent.pointerMove(window, { pointerId: 1, clientX: x, clientY: y });
  const release = (x: number, y: number) => fireEvent.pointerUp(window, { pointerId: 1, clientX: x, clientY: y });

  it("from 4 px on selects the note rows it crosses and swallows the click", () => {
    const { props } = setup({ activePath: "/v/r1.md" });
    press(5, 40);
    move(7, 41);
    expect(document.querySelector(".file-tree-marquee")).toBeNull();
    move(5, 100);
    expect(document.querySelector<HTMLElement>(".file-tree-marquee")!.style.height).toBe("60px");
    release(5, 100);
    fireEvent.click(row("a/y.md"));
    // Rows 1..3 are x.md, y.md and the folder b; only notes count.
    expect(selected()).toEqual(["a/x.md", "a/y.md"]);
    expect(props.onSelect).not.toHaveBeenCalled();
    expect(document.querySelector(".file-tree-marquee")).toBeNull();
  });

  it("with Ctrl adds to the selection; over no note it empties the selection", () => {
    setup({ activePath: "/v/r1.md" });
    press(5, 40, { ctrlKey: true });
    move(5, 70);
    release(5, 70);
    expect(selected()).toEqual(["a/x.md", "a/y.md", "r1.md"]);
    press(5, 100);
    move(5, 120);
    release(5, 120);
    expect(selected()).toEqual([]);
  });

  it("under 4 px is no marquee: the click opens the note", () => {
    const { props } = setup();
    press(5, 40);
    move(6, 42);
    release(6, 42);
    fireEvent.click(row("a/x.md"));
    expect(props.onSelect).toHaveBeenCalledWith("/v/a/x.md");
  });

  it("does not start on a drag handle or a chevron", () => {
    setup({ activePath: "/v/r1.md" });
    fireEvent.pointerDown(within(row("a")).getByLabelText("收起分类"), {
      button: 0,
      pointerId: 1,
      clientX: 5,
      clientY: 5,
    });
    move(5, 100);
    expect(document.querySelector(".file-tree-marquee")).toBeNull();
    release(5, 100);
    expect(selected()).toEqual(["r1.md"]);
  });
});

describe("drag and drop", () => {
  function dragTo(handle: HTMLElement, target: HTMLElement | null, offsetY: number) {
    vi.spyOn(document, "elementFromPoint").mockReturnValue(target);
    if (target) {
      vi.spyOn(target, "getBoundingClientRect").mockReturnValue({
        top: 100,
        height: 32,
        left: 0,
        width: 200,
        bottom: 132,
        right: 200,
        x: 0,
        y: 100,
      } as DOMRect);
    }
    fireEvent.pointerDown(handle, { button: 0, pointerId: 7, clientX: 1, clientY: 1 });
    fireEvent.pointerMove(window, { pointerId: 7, clientX: 10, clientY: 100 + offsetY });
    fireEvent.pointerUp(window, { pointerId: 7, clientX: 10, clientY: 100 + offsetY });
  }
  // jsdom has no layout and no elementFromPoint of its own.
  if (!document.elementFromPoint) document.elementFromPoint = () => null;

  it.each<[string, string, string, number, unknown]>([
    ["a note into a folder's middle band", "r1.md", "b", 16, { type: "into-folder", folderRelative: "b" }],
    ["a note onto the lower band of a folder", "r1.md", "b", 30, { type: "reorder", parentKey: "", index: 2 }],
    ["a note above another", "r3.md", "r1.md", 4, { type: "reorder", parentKey: "", index: 3 }],
    ["a note below a nested note", "r3.md", "a/x.md", 20, { type: "reorder", parentKey: "a", index: 1 }],
    ["a folder into another", "a", "b", 16, { type: "into-folder", folderRelative: "b" }],
  ])("%s", (_label, dragged, over, offsetY, target) => {
    const { props } = setup();
    const kind = row(dragged).dataset.treeKind === "folder" ? "分类" : "笔记";
    const name = row(dragged).dataset.treeName;
    dragTo(screen.getByLabelText(`拖动${kind} ${name}`), row(over), offsetY);
    expect(props.onTreeDrop).toHaveBeenCalledTimes(1);
    expect(vi.mocked(props.onTreeDrop).mock.calls[0][1]).toEqual(target);
    expect(vi.mocked(props.onTreeDrop).mock.calls[0][0]).toMatchObject({ relative: dragged, name });
  });

  it("shows the ghost, the root zone and the row feedback while dragging", () => {
    setup();
    vi.spyOn(document, "elementFromPoint").mockReturnValue(row("b"));
    vi.spyOn(row("b"), "getBoundingClientRect").mockReturnValue({ top: 0, height: 32 } as DOMRect);
    fireEvent.pointerDown(screen.getByLabelText("拖动笔记 r1.md"), { button: 0, pointerId: 7, clientX: 1, clientY: 1 });
    fireEvent.pointerMove(window, { pointerId: 7, clientX: 50, clientY: 16 });
    expect(document.querySelector(".file-tree-root")).toHaveClass("is-dragging");
    expect(row("r1.md").closest("li")).toHaveClass("is-dragging");
    expect(row("b")).toHaveClass("drop-into");
    const ghost = document.querySelector<HTMLElement>(".file-tree-drag-ghost")!;
    expect(ghost).toHaveTextContent("r1.md");
    expect([ghost.style.left, ghost.style.top]).toEqual(["62px", "28px"]);
    const zone = screen.getByText("拖放到此处，移动到根目录");
    vi.spyOn(document, "elementFromPoint").mockReturnValue(zone);
    fireEvent.pointerMove(window, { pointerId: 7, clientX: 50, clientY: 300 });
    expect(zone).toHaveClass("drag-over");
    fireEvent.pointerCancel(window, { pointerId: 7 });
    expect(document.querySelector(".file-tree-drag-ghost")).toBeNull();
    expect(document.querySelector("[data-tree-root-drop]")).toBeNull();
  });

  it("a release over the dragged row itself or over nothing does nothing", () => {
    const { props } = setup();
    dragTo(screen.getByLabelText("拖动笔记 r1.md"), row("r1.md"), 16);
    dragTo(screen.getByLabelText("拖动笔记 r1.md"), null, 16);
    expect(props.onTreeDrop).not.toHaveBeenCalled();
  });

  it("hovering a collapsed folder's middle band expands it", () => {
    setup();
    fireEvent.click(within(row("a")).getByLabelText("收起分类"));
    expect(row("a/x.md")).toBeNull();
    vi.spyOn(document, "elementFromPoint").mockReturnValue(row("a"));
    vi.spyOn(row("a"), "getBoundingClientRect").mockReturnValue({ top: 0, height: 32 } as DOMRect);
    fireEvent.pointerDown(screen.getByLabelText("拖动笔记 r1.md"), { button: 0, pointerId: 7, clientX: 1, clientY: 1 });
    fireEvent.pointerMove(window, { pointerId: 7, clientX: 5, clientY: 16 });
    expect(row("a/x.md")).not.toBeNull();
    fireEvent.pointerCancel(window, { pointerId: 7 });
  });
});

describe("context menus", () => {
  const menuButtons = () =>
    [...document.querySelectorAll<HTMLElement>(".file-context-menu button")].map((b) => b.textContent);

  it("a folder offers a note and a sub-folder in it", () => {
    const { props } = setup();
    fireEvent.contextMenu(row("a"), { clientX: 30, clientY: 40 });
    const menu = document.querySelector(".file-context-menu")!;
    expect(menu.querySelector(".file-context-menu-filename")).toHaveTextContent("a");
    expect(menu.querySelector(".file-context-menu-location")).toHaveTextContent("位于 分类");
    expect(menuButtons()).toEqual(["在此分类新建笔记", "新建子分类"]);
    fireEvent.click(screen.getByText("在此分类新建笔记"));
    expect(props.onCreateInFolder).toHaveBeenCalledWith("a");
    expect(document.querySelector(".file-context-menu")).toBeNull();
    fireEvent.contextMenu(row("a"));
    fireEvent.click(screen.getByText("新建子分类"));
    expect(props.onCreateSubfolder).toHaveBeenCalledWith("a");
  });

  it("a note offers rename, delete, the summary and the move list", () => {
    const { props } = setup();
    fireEvent.contextMenu(row("a/x.md"), { clientX: 30, clientY: 40 });
    const menu = document.querySelector(".file-context-menu")!;
    expect(menu.querySelector(".file-context-menu-filename")).toHaveTextContent("x.md");
    expect(menu.querySelector(".file-context-menu-location")).toHaveTextContent("位于 a");
    expect(menuButtons()).toEqual(["重命名", "删除笔记", "AI 生成摘要", "移动到3 项▸"]);
    expect(screen.getByText("删除笔记")).toHaveClass("danger");
    const ai = screen.getByText("AI 生成摘要");
    expect(ai).toBeDisabled();
    expect(ai).toHaveAttribute("title", "请先在设置中启用 AI 并配置 API Key");
    fireEvent.click(screen.getByText("移动到"));
    expect(menuButtons().slice(4)).toEqual(["根目录", "b", "e"]);
    expect(document.querySelectorAll(".file-context-menu-move-item .file-context-menu-move-icon > svg")).toHaveLength(
      3,
    );
    fireEvent.click(within(document.querySelector<HTMLElement>(".file-context-menu-move-list")!).getByText("b"));
    expect(props.onMoveFile).toHaveBeenCalledWith("/v/a/x.md", "b");
    expect(document.querySelector(".file-context-menu")).toBeNull();

    fireEvent.contextMenu(row("a/x.md"));
    expect(document.querySelector(".file-context-menu-move-list")).toBeNull();
    fireEvent.click(screen.getByText("重命名"));
    expect(props.onRenameFile).toHaveBeenCalledWith("/v/a/x.md", "a/x.md");
    fireEvent.contextMenu(row("a/x.md"));
    fireEvent.click(screen.getByText("删除笔记"));
    expect(props.onDeleteFiles).toHaveBeenCalledWith(["/v/a/x.md"]);
  });

  it("the summary entry is live with the assistant available", () => {
    const { props } = setup({ aiAvailable: true });
    fireEvent.contextMenu(row("r1.md"));
    const ai = screen.getByText("AI 生成摘要");
    expect(ai).toHaveAttribute("title", "生成摘要并创建新笔记");
    fireEvent.click(ai);
    expect(props.onAiSummarize).toHaveBeenCalledWith("/v/r1.md", "r1.md");
  });

  it("a root note in a vault without folders has nowhere to move", () => {
    setup({}, buildVaultTree(entries(["only.md"])));
    fireEvent.contextMenu(row("only.md"));
    expect(screen.getByText("无")).toHaveClass("file-context-menu-move-meta");
    expect(document.querySelector(".file-context-menu-location")).toHaveTextContent("位于 根目录");
    fireEvent.click(screen.getByText("移动到"));
    expect(screen.getByText("没有可移动到的其他位置")).toHaveClass("file-context-menu-empty");
  });

  it("closes on Escape and on a press outside", () => {
    setup();
    fireEvent.contextMenu(row("r1.md"));
    fireEvent.keyDown(window, { key: "Escape" });
    expect(document.querySelector(".file-context-menu")).toBeNull();
    fireEvent.contextMenu(row("r1.md"));
    fireEvent.pointerDown(document.querySelector(".file-context-menu")!);
    expect(document.querySelector(".file-context-menu")).not.toBeNull();
    fireEvent.pointerDown(document.body);
    expect(document.querySelector(".file-context-menu")).toBeNull();
  });
});
