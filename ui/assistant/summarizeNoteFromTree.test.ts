import { describe, expect, it, vi } from "vitest";
import { createAssistRequests, type AiAssistTrigger } from "./assistRequests";
import type { AppConfig } from "../native/types";
import type { VaultTreeNode } from "../sidebar/types";
import { installFakeTransport } from "../testing/fakeTransport";
import { summarizeNoteFromTree, summaryNotePath, summaryTitleOf, type TreeSummaryHost } from "./summarizeNoteFromTree";

const config: AppConfig = { vault_path: "/v", last_opened_file: null, recent_files: [] };
const note = (relative: string): VaultTreeNode => ({
  name: relative.slice(relative.lastIndexOf("/") + 1),
  relative,
  path: `/v/${relative}`,
  children: [],
});
const folder = (relative: string, children: VaultTreeNode[]): VaultTreeNode => ({
  name: relative.slice(relative.lastIndexOf("/") + 1),
  relative,
  children,
});

describe("summary note names", () => {
  it.each([
    ["F/N.md", "N"],
    ["N.MD", "N"],
    ["a.md.md", "a.md"],
    ["F/G/周报.Md", "周报"],
    ["noext", "noext"],
  ])("title of %s is %s", (relative, title) => {
    expect(summaryTitleOf(relative)).toBe(title);
  });

  it.each<[string, string[], string]>([
    ["", [], "N-摘要.md"],
    ["F", [], "F/N-摘要.md"],
    ["F", ["F/N-摘要.md"], "F/N-摘要-1.md"],
    ["F", ["F/N-摘要.md", "F/N-摘要-1.md"], "F/N-摘要-2.md"],
    ["F", ["F/n-摘要.md", "N-摘要.md"], "F/N-摘要.md"],
  ])("in folder %j with %j taken: %s", (dir, taken, expected) => {
    expect(summaryNotePath(dir, "N", new Set(taken))).toBe(expected);
  });
});

function setUp(answer: (cmd: string, args: Record<string, unknown>) => unknown, tree: VaultTreeNode[] = []) {
  const transport = installFakeTransport(answer);
  const bridge = createAssistRequests();
  const triggers: AiAssistTrigger[] = [];
  bridge.requestAssist = (trigger) => triggers.push(trigger);
  const events: string[] = [];
  const host: TreeSummaryHost = {
    config,
    vaultPath: "/v",
    fileTree: tree,
    refreshVaultTree: vi.fn(async (vault: string) => void events.push(`refresh ${vault}`)),
    openNote: vi.fn(async (path: string) => void events.push(`open ${path}`)),
    setError: (message) => events.push(`error ${message}`),
    setLoading: (loading) => events.push(`loading ${loading}`),
  };
  return { transport, bridge, triggers, events, host };
}

describe("summarizeNoteFromTree", () => {
  it("summarises the text on disk and saves the answer as a free-named note beside it", async () => {
    const tree = [folder("F", [note("F/N.md"), note("F/N-摘要.md")])];
    const { transport, bridge, triggers, events, host } = setUp((cmd, args) => {
      if (cmd === "read_file") return "disk text";
      if (cmd === "create_note") return `/v/${args.relativePath as string}`;
      return null;
    }, tree);
    await summarizeNoteFromTree(host, "/v/F/N.md", "F/N.md", bridge);
    expect(triggers).toEqual([expect.objectContaining({ action: "summarize", markdown: "disk text", noteTitle: "N" })]);
    triggers[0].onExternalApply?.("- 要点");
    await vi.waitFor(() => expect(events.at(-1)).toBe("loading false"));
    expect(transport.commands()).toEqual([
      ["read_file", { path: "/v/F/N.md", maxBytes: null }],
      ["create_note", { vaultPath: "/v", relativePath: "F/N-摘要-1.md" }],
      ["write_file", { path: "/v/F/N-摘要-1.md", content: "- 要点", vaultPath: "/v" }],
    ]);
    expect(events).toEqual([
      "error null",
      "loading true",
      "error null",
      "refresh /v",
      "open /v/F/N-摘要-1.md",
      "loading false",
    ]);
  });

  it("a note that cannot be read puts its message in the error line and asks nothing", async () => {
    const { triggers, events, host, bridge } = setUp(() => new Error("读取文件失败: 不存在"));
    await summarizeNoteFromTree(host, "/v/N.md", "N.md", bridge);
    expect(triggers).toEqual([]);
    expect(events).toEqual(["error null", "error 读取文件失败: 不存在"]);
  });

  it("a failed create stops there with its message", async () => {
    const { transport, triggers, events, host, bridge } = setUp((cmd) =>
      cmd === "create_note" ? new Error("笔记已存在") : "text",
    );
    await summarizeNoteFromTree(host, "/v/N.md", "N.md", bridge);
    triggers[0].onExternalApply?.("S");
    await vi.waitFor(() => expect(events.at(-1)).toBe("loading false"));
    expect(events).toContain("error 笔记已存在");
    expect(transport.commands().map(([cmd]) => cmd)).toEqual(["read_file", "create_note"]);
    expect(host.openNote).not.toHaveBeenCalled();
  });

  it("does nothing without a configuration or a vault", async () => {
    const { transport, host, bridge } = setUp(() => "text");
    await summarizeNoteFromTree({ ...host, config: null }, "/v/N.md", "N.md", bridge);
    await summarizeNoteFromTree({ ...host, vaultPath: "" }, "/v/N.md", "N.md", bridge);
    expect(transport.commands()).toEqual([]);
  });
});
