import { afterEach, describe, expect, it } from "vitest";
import { setTransport } from "../native/bridge";
import type { AppConfig, VaultFileEntry } from "../native/types";
import { reconcileOrder } from "../sidebar/order";
import { buildVaultTree } from "../sidebar/tree";
import { Failure, installDeferredTransport, type Step } from "../testing/fakeTransport";
import { createNoteOperations, type NoteOperationsOptions } from "./noteOperations";
import { createCells, initialValues, type ControllerValues } from "./state";
import { createTreeOperations } from "./treeOperations";

afterEach(() => setTransport(undefined));

const V = "/v";
const at = (relative: string) => `${V}/${relative}`;
const entry = (relative: string): VaultFileEntry => ({ path: at(relative), relative });
const A = entry("a.md");
const B = entry("b.md");
const F = entry("f/c.md");
const start = [A, B, F];
const orderOf = (files: VaultFileEntry[]) => reconcileOrder({}, buildVaultTree(files));
const cfg = (over: Partial<AppConfig> = {}): AppConfig => ({
  vault_path: V,
  last_opened_file: A.path,
  recent_files: [A.path, B.path],
  ...over,
});

const tick = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};

function controller(over: Partial<ControllerValues> = {}, options: NoteOperationsOptions = {}) {
  const bridge = installDeferredTransport(tick);
  const cells = createCells(
    {
      ...initialValues(),
      config: cfg(),
      vaultPath: V,
      fileTree: buildVaultTree(start),
      vaultOrder: orderOf(start),
      activePath: A.path,
      content: "# a",
      savedContent: "# a",
      documentKey: `${A.path}::1`,
      editorReady: true,
      isLoading: false,
      ...over,
    },
    () => undefined,
  );
  const notes = createNoteOperations(cells, options);
  return { bridge, cells, notes, tree: createTreeOperations(cells, notes) };
}

// A refresh whose stored order already agrees with the tree.
const listed = (files: VaultFileEntry[]): Step[] => [
  ["list_vault_files", { vaultPath: V }, { files, folders: ["f"] }],
  ["load_vault_order", { vaultPath: V }, orderOf(files)],
];
// The open note starts with no known version; a note opened here gets "v:" and its path.
const saveStep = (
  path: string,
  content: string,
  answer: unknown = { state: "saved", version: `v:${path}`, writeBackError: null },
): Step => ["save_note", { path, content, vaultPath: V, version: null }, answer];
const opened = (path: string, text: string, before: AppConfig): Step[] => [
  ["read_note", { path, vaultPath: V }, { content: text, version: `v:${path}` }],
  [
    "save_config",
    {
      config: {
        ...before,
        last_opened_file: path,
        recent_files: [path, ...before.recent_files.filter((p) => p !== path)],
      },
    },
    null,
  ],
];

describe("create", () => {
  it("a note in the target folder is created, listed and opened", async () => {
    const { bridge, cells, tree } = controller({ newNoteTarget: { folderPath: "f", defaultName: "未命名" } });
    const done = tree.handleCreateNote("x/y");
    const made = entry("f/x/y.md");
    await bridge.play([
      ["create_note", { vaultPath: V, relativePath: "f/x/y.md" }, made.path],
      ...listed([...start, made]),
      ...opened(made.path, "", cfg()),
    ]);
    await done;
    expect(cells.activePath.ref.current).toBe(made.path);
    expect(cells.isLoading.ref.current).toBe(false);
  });

  it("a name that exists fails and opens nothing", async () => {
    const { bridge, cells, tree } = controller();
    const done = tree.handleCreateNote("a");
    await bridge.play([["create_note", { vaultPath: V, relativePath: "a.md" }, new Failure("文件已存在")]]);
    await done;
    await bridge.idle();
    expect(cells.error.ref.current).toBe("文件已存在");
    expect(cells.activePath.ref.current).toBe(A.path);
  });

  it("a folder typed as /a/b/ at the root is a/b; nothing is opened", async () => {
    const { bridge, tree } = controller({ config: null });
    const done = tree.handleCreateFolder(" /a/b/ ");
    await bridge.play([["create_folder", { vaultPath: V, relativePath: "a/b" }, at("a/b")], ...listed(start)]);
    await done;
    await bridge.idle();
  });
});

describe("move and rename", () => {
  it("the open note follows its move at once; the recent list keeps its place", async () => {
    const { bridge, cells, tree } = controller({ content: "# a 改" });
    const moved = at("f/a.md");
    const done = tree.handleMoveNote(A.path, "f");
    await bridge.play([
      saveStep(A.path, "# a 改"),
      ["move_note", { vaultPath: V, filePath: A.path, targetFolderRelative: "f" }, moved],
    ]);
    // Before anything else answers, a save would already go to the new path.
    expect(cells.activePath.ref.current).toBe(moved);
    const repointed = cfg({ last_opened_file: moved, recent_files: [moved, B.path] });
    await bridge.play([
      ["save_config", { config: repointed }, null],
      ["save_vault_order", { vaultPath: V, order: { "": ["f", "b.md"], f: ["c.md", "a.md"] } }, null],
      ...listed([B, entry("f/a.md"), F]),
      ...opened(moved, "# a 改", repointed),
    ]);
    await done;
    expect(cells.config.ref.current).toEqual(repointed);
  });

  it("renaming the open note reopens it under the new path", async () => {
    const { bridge, cells, tree } = controller();
    const renamed = at("新名.md");
    const done = tree.handleRenameNote(A.path, " 新名.MD ");
    await bridge.play([["rename_note", { vaultPath: V, filePath: A.path, newName: "新名.md" }, renamed]]);
    expect(cells.activePath.ref.current).toBe(renamed);
    const repointed = cfg({ last_opened_file: renamed, recent_files: [renamed, B.path] });
    await bridge.play([
      ["save_config", { config: repointed }, null],
      ...listed([B, F, entry("新名.md")]),
      ...opened(renamed, "# a", repointed),
    ]);
    await done;
  });

  it("a bulk move that fails part-way shows the first failure and what moved", async () => {
    const { bridge, cells, tree } = controller();
    const done = tree.handleBulkMove([A.path, B.path], "f");
    const moved = at("f/a.md");
    await bridge.play([
      ["move_note", { vaultPath: V, filePath: A.path, targetFolderRelative: "f" }, moved],
      [
        "move_note",
        { vaultPath: V, filePath: B.path, targetFolderRelative: "f" },
        new Failure("目标位置已存在同名文件"),
      ],
      ["save_config", { config: cfg({ last_opened_file: moved, recent_files: [moved, B.path] }) }, null],
      ["save_vault_order", { vaultPath: V, order: { "": ["f", "b.md"], f: ["c.md", "a.md"] } }, null],
      ...listed([B, entry("f/a.md"), F]),
      ...opened(moved, "# a", cfg({ last_opened_file: moved, recent_files: [moved, B.path] })),
    ]);
    await done;
    expect(cells.error.ref.current).toBe("目标位置已存在同名文件");
    expect(cells.activePath.ref.current).toBe(moved);
    expect(cells.fileTree.ref.current.map((node) => node.name)).toEqual(["f", "b.md"]);
  });

  it("a bulk move whose first note fails changes nothing else", async () => {
    const { bridge, cells, tree } = controller();
    const done = tree.handleBulkMove([B.path], "f");
    await bridge.play([["move_note", undefined, new Failure("文件不存在")]]);
    await done;
    await bridge.idle();
    expect(cells.error.ref.current).toBe("文件不存在");
  });
});

describe("tree drop", () => {
  it("the dragged open note keeps its text under the new path without reading the file", async () => {
    const { bridge, cells, tree } = controller({ content: "# a 改" });
    const done = tree.handleTreeDrop(
      { kind: "file", name: "a.md", relative: "a.md", path: A.path, parentKey: "" },
      { type: "into-folder", folderRelative: "f" },
    );
    const moved = at("f/a.md");
    const order = { "": ["f", "b.md"], f: ["c.md", "a.md"] };
    await bridge.play([
      saveStep(A.path, "# a 改"),
      ["move_note", { vaultPath: V, filePath: A.path, targetFolderRelative: "f" }, moved],
    ]);
    expect(cells.activePath.ref.current).toBe(moved);
    await bridge.play([
      ["save_vault_order", { vaultPath: V, order }, null],
      ["list_vault_files", { vaultPath: V }, { files: [B, entry("f/a.md"), F], folders: ["f"] }],
      ["save_config", { config: cfg({ last_opened_file: moved, recent_files: [moved, B.path] }) }, null],
    ]);
    await done;
    await bridge.idle();
    expect(cells.content.ref.current).toBe("# a 改");
    expect(cells.documentKey.ref.current).not.toBe(`${A.path}::1`);
  });

  it("what is typed while the note moves is kept by the rebuilt editor, still to be saved", async () => {
    // The editor holds back what was typed until it is asked for it (see takeEditorText).
    let held: string | null = null;
    const { bridge, cells, tree } = controller(
      {},
      {
        takeEditorText: () => {
          const text = held;
          held = null;
          return text;
        },
      },
    );
    const done = tree.handleTreeDrop(
      { kind: "file", name: "a.md", relative: "a.md", path: A.path, parentKey: "" },
      { type: "into-folder", folderRelative: "f" },
    );
    const moved = at("f/a.md");
    await bridge.play([["move_note", { vaultPath: V, filePath: A.path, targetFolderRelative: "f" }, moved]]);
    held = "# a 又";
    await bridge.play([
      ["save_vault_order", undefined, null],
      ["list_vault_files", { vaultPath: V }, { files: [B, entry("f/a.md"), F], folders: ["f"] }],
      ["save_config", undefined, null],
    ]);
    await done;
    expect(cells.documentKey.ref.current).not.toBe(`${A.path}::1`);
    expect(cells.content.ref.current).toBe("# a 又");
    expect(cells.savedContent.ref.current).toBe("# a");
  });

  it("a folder dropped into itself shows why and the tree is read again", async () => {
    const { bridge, cells, tree } = controller();
    const done = tree.handleTreeDrop(
      { kind: "folder", name: "f", relative: "f", parentKey: "" },
      { type: "into-folder", folderRelative: "f" },
    );
    await bridge.play(listed(start));
    await done;
    expect(cells.error.ref.current).toBe("不能将分类移动到自身或其子目录内");
  });
});

describe("delete", () => {
  it("asks with the names, without blanks and repeats", () => {
    const { cells, tree } = controller();
    tree.requestDeleteNotes([A.path, "", A.path, F.path]);
    expect(cells.deleteTarget.ref.current).toEqual({ paths: [A.path, F.path], names: ["a.md", "c.md"] });
    tree.requestDeleteNotes([""]);
    expect(cells.deleteTarget.ref.current).toEqual({ paths: [A.path, F.path], names: ["a.md", "c.md"] });
  });

  it("a note that is not open is deleted without saving the open one", async () => {
    const { bridge, tree } = controller({ content: "# a 改" });
    const done = tree.handleDeleteNotes([B.path]);
    await bridge.play([
      ["delete_note", { vaultPath: V, filePath: B.path }, null],
      ...listed([A, F]),
      ["save_config", { config: cfg({ recent_files: [A.path] }) }, null],
    ]);
    await done;
    await bridge.idle();
  });

  it("a delete that fails part-way closes the deleted open note, reads the tree and opens the first note", async () => {
    const { bridge, cells, tree } = controller({ content: "# a 改" });
    const done = tree.handleDeleteNotes([A.path, B.path]);
    await bridge.play([saveStep(A.path, "# a 改"), ["delete_note", { vaultPath: V, filePath: A.path }, null]]);
    expect(cells.activePath.ref.current).toBe("");
    const after = cfg({ last_opened_file: null, recent_files: [B.path] });
    await bridge.play([
      ["delete_note", { vaultPath: V, filePath: B.path }, new Failure("没有权限")],
      ...listed([B, F]),
      ["save_config", { config: after }, null],
      ...opened(B.path, "# b", after),
    ]);
    await done;
    expect(cells.error.ref.current).toBe("没有权限");
    expect(cells.activePath.ref.current).toBe(B.path);
  });

  it("deleting the last note creates the inbox and opens it", async () => {
    const { bridge, cells, tree } = controller({
      fileTree: buildVaultTree([A]),
      config: cfg({ recent_files: [A.path] }),
    });
    const done = tree.handleDeleteNotes([A.path]);
    const inbox = entry("inbox.md");
    const after = cfg({ last_opened_file: null, recent_files: [] });
    await bridge.play([
      ["delete_note", { vaultPath: V, filePath: A.path }, null],
      ["list_vault_files", { vaultPath: V }, { files: [], folders: [] }],
      ["load_vault_order", { vaultPath: V }, { "": [] }],
      ["save_config", { config: after }, null],
      ["ensure_inbox", { vaultPath: V }, inbox.path],
      ["list_vault_files", { vaultPath: V }, { files: [inbox], folders: [] }],
      ["load_vault_order", { vaultPath: V }, { "": ["inbox.md"] }],
      ...opened(inbox.path, "", after),
    ]);
    await done;
    expect(cells.activePath.ref.current).toBe(inbox.path);
  });
});
