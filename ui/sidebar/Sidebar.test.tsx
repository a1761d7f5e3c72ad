import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { Sidebar, type SidebarProps } from "./Sidebar";
import { buildVaultTree } from "./tree";

function setup(overrides: Partial<SidebarProps> = {}) {
  const props: SidebarProps = {
    vaultName: "Scrivlet",
    fileTree: buildVaultTree([{ path: "/v/a.md", relative: "a.md" }]),
    activePath: "/v/a.md",
    isDirty: false,
    isLoading: false,
    isSaving: false,
    error: null,
    onSelectFile: vi.fn(),
    onCreateNote: vi.fn(),
    onCreateFolder: vi.fn(),
    onCreateInFolder: vi.fn(),
    onCreateSubfolder: vi.fn(),
    onMoveFile: vi.fn(),
    onMoveFiles: vi.fn(),
    onTreeDrop: vi.fn(),
    onDeleteFiles: vi.fn(),
    onRenameFile: vi.fn(),
    onChangeVault: vi.fn(),
    onSave: vi.fn(),
    onImportStructured: vi.fn(),
    ...overrides,
  };
  render(<Sidebar {...props} />);
  return props;
}

const buttons = ["更换目录", "新建笔记", "新建分类", "导入整理", "保存"];

describe("Sidebar", () => {
  it("shows the brand, the vault block and the tree", () => {
    setup();
    expect(document.querySelector("img.app-logo")).toHaveAttribute("src", "/logo.png");
    expect(screen.getByText("Scrivlet", { selector: ".app-title" })).toBeInTheDocument();
    expect(screen.getByText("Inkforge")).toHaveClass("app-subtitle");
    expect(screen.getByText("笔记目录")).toHaveClass("section-title");
    expect(screen.getByText("Scrivlet", { selector: ".vault-path" })).toHaveAttribute("title", "Scrivlet");
    expect(screen.getByText("笔记库").closest("section")).toHaveClass("sidebar-block", "sidebar-tree-section");
    expect(screen.getByText("新建笔记", { selector: "button" })).toHaveAttribute("title", "新建笔记（Ctrl+N）");
    expect(screen.getByText("导入整理", { selector: "button" })).toHaveAttribute(
      "title",
      "导入 txt / Word / 表格等文件，整理为 Markdown 笔记",
    );
    expect(screen.getByText("保存", { selector: "button" })).toHaveAttribute("title", "已全部保存");
    expect(document.querySelector("[data-tree-relative='a.md']")).not.toBeNull();
    expect(document.querySelector(".sidebar-error")).toBeNull();
  });

  it("hands each button to its request", () => {
    const props = setup();
    for (const name of buttons) fireEvent.click(screen.getByText(name, { selector: "button" }));
    expect(props.onChangeVault).toHaveBeenCalledTimes(1);
    expect(props.onCreateNote).toHaveBeenCalledTimes(1);
    expect(props.onCreateFolder).toHaveBeenCalledTimes(1);
    expect(props.onImportStructured).toHaveBeenCalledTimes(1);
    expect(props.onSave).toHaveBeenCalledTimes(1);
  });

  it.each<[string, Partial<SidebarProps>, string[]]>([
    ["busy", { isLoading: true }, buttons],
    ["saving", { isSaving: true }, buttons],
    ["no note open", { activePath: "" }, ["保存"]],
    ["idle", {}, []],
  ])("disables the vault buttons while %s", (_label, overrides, disabled) => {
    setup(overrides);
    const off = buttons.filter((name) => screen.getByText(name, { selector: "button" }).hasAttribute("disabled"));
    expect(off).toEqual(disabled);
  });

  it("marks unsaved changes on the save button", () => {
    setup({ isDirty: true });
    const save = screen.getByText("保存", { selector: "button" });
    expect(save).toHaveClass("btn-save", "is-dirty");
    expect(save).toHaveAttribute("title", "有未保存的更改（Ctrl+S）");
    expect(save.querySelector(".btn-save-dot")).not.toBeNull();
  });

  it("shows no empty state while the listing has not answered", () => {
    setup({ fileTree: [], treeListed: false });
    expect(screen.queryByText("暂无笔记")).toBeNull();
    expect(document.querySelector(".file-tree-scroll")).toBeNull();
  });

  it("shows the empty state without notes or folders and the error line with an error", () => {
    setup({ fileTree: [], error: "文件已存在", vaultName: "尚未选择" });
    expect(screen.getByText("暂无笔记")).toHaveClass("placeholder-title");
    expect(screen.getByText("点击「新建笔记」或「新建分类」开始使用")).toHaveClass("placeholder-hint");
    expect(document.querySelector(".file-tree-scroll")).toBeNull();
    expect(screen.getByText("文件已存在")).toHaveClass("sidebar-error");
    expect(screen.getByText("尚未选择")).toHaveClass("vault-path");
  });
});
