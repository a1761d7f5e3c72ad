import { afterEach, describe, expect, it } from "vitest";
import { setTransport } from "../../native/bridge";
import type { AppConfig, VaultFileEntry } from "../../native/types";
import { buildVaultTree } from "../../sidebar/tree";
import { installDeferredTransport, type Step } from "../../testing/fakeTransport";
import { createNoteOperations } from "../noteOperations";
import { createCells, initialValues } from "../state";

afterEach(() => setTransport(undefined));

const V = "/v";
const entry = (relative: string): VaultFileEntry => ({ path: `${V}/${relative}`, relative });
const A = entry("a.md");
const TUTORIAL = entry("教程示例.md");
const COPY = entry("教程示例-1.md");
const cfg: AppConfig = { vault_path: V, last_opened_file: A.path, recent_files: [A.path] };
const tick = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};

// The tutorial as written into the vault, and as the editor writes it once saved.
const MARKDOWN = "# 教程\n\n$a \\times b$";
const AS_WRITTEN = "# 教程\n\n$a \\\\times b$\n";

function controller(files: VaultFileEntry[]) {
  const bridge = installDeferredTransport(tick);
  const cells = createCells(
    {
      ...initialValues(),
      config: cfg,
      vaultPath: V,
      fileTree: buildVaultTree(files),
      activePath: A.path,
      content: "# a",
      savedContent: "# a",
      documentKey: `${A.path}::1`,
      editorReady: true,
      isLoading: false,
    },
    () => undefined,
  );
  const notes = createNoteOperations(cells, {
    tutorialMarkdown: () => MARKDOWN,
    writtenByEditor: (markdown) => (markdown === MARKDOWN ? AS_WRITTEN : null),
  });
  return { bridge, cells, notes };
}

const opens = (path: string, text: string): Step[] => [
  ["read_note", { path, vaultPath: V }, { content: text, version: `v:${path}` }],
  ["save_config", { config: { ...cfg, last_opened_file: path, recent_files: [path, A.path] } }, null],
];

describe("the tutorial note asked for again", () => {
  it.each([
    ["as the program wrote it", MARKDOWN],
    ["without the last line break the editor adds", `${MARKDOWN}\n`],
    ["as the editor wrote it on a save", AS_WRITTEN],
    ["as the editor wrote it, its last line break gone", AS_WRITTEN.trimEnd()],
  ])("is opened as it is when it holds the tutorial %s", async (_name, onDisk) => {
    const { bridge, cells, notes } = controller([A, TUTORIAL]);
    const done = notes.openSampleNote();
    await bridge.play([
      ["read_file", { path: TUTORIAL.path, maxBytes: null }, onDisk],
      ...opens(TUTORIAL.path, onDisk),
    ]);
    await done;
    await bridge.idle();
    expect(cells.activePath.ref.current).toBe(TUTORIAL.path);
    expect(cells.banner.ref.current).toBeNull();
    expect(cells.error.ref.current).toBeNull();
  });

  it("changed by the user, it stays as it is and the tutorial opens under a free name", async () => {
    const { bridge, cells, notes } = controller([A, TUTORIAL]);
    const done = notes.openSampleNote();
    await bridge.play([
      ["read_file", { path: TUTORIAL.path, maxBytes: null }, `${AS_WRITTEN}我的笔记\n`],
      ["create_note", { vaultPath: V, relativePath: COPY.relative }, COPY.path],
      ["write_file", { path: COPY.path, content: MARKDOWN, vaultPath: V }, null],
      ["list_vault_files", { vaultPath: V }, { files: [A, TUTORIAL, COPY], folders: [] }],
      ["load_vault_order", { vaultPath: V }, { "": ["a.md", "教程示例.md", "教程示例-1.md"] }],
      ...opens(COPY.path, MARKDOWN),
    ]);
    await done;
    await bridge.idle();
    expect(cells.activePath.ref.current).toBe(COPY.path);
    expect(cells.banner.ref.current?.message).toBe(
      "「教程示例.md」里有你的修改，已原样保留；示例笔记打开为「教程示例-1.md」",
    );
  });
});
