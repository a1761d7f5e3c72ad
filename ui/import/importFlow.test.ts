import { describe, expect, it, vi } from "vitest";
import type { AppConfig } from "../native/types";
import { installFakeTransport } from "../testing/fakeTransport";
import { handleDroppedMarkdown, handleImport, type ImportHost } from "./importFlow";

const config: AppConfig = { vault_path: "/v", last_opened_file: null, recent_files: [] };
const guide = "No 1.【甲】\n特点：快\n武器：剑";

function hostFor(answer: (cmd: string, args: Record<string, unknown>) => unknown) {
  const transport = installFakeTransport(answer);
  const events: string[] = [];
  const host: ImportHost = {
    config,
    vaultPath: "/v",
    saveIfDirty: vi.fn(async () => void events.push("save")),
    refreshVaultTree: vi.fn(async () => void events.push("refresh")),
    openNote: vi.fn(async (path: string) => void events.push(`open ${path}`)),
    setLoading: (loading) => events.push(`loading ${loading}`),
    setError: (message) => events.push(`error ${message}`),
    setBanner: (banner) => events.push(banner ? `banner ${banner.kind} ${banner.message}` : "banner none"),
  };
  return { transport, events, host };
}

const vaultAnswers =
  (overrides: Record<string, unknown> = {}) =>
  (cmd: string, args: Record<string, unknown>) => {
    if (cmd in overrides) return overrides[cmd];
    if (cmd === "import_external_markdown") return `/v/${(args.sourcePath as string).split("/").pop()}`;
    if (cmd === "read_file") return guide;
    if (cmd === "list_vault_files") return { files: [], folders: [] };
    if (cmd === "create_note") return `/v/${args.relativePath as string}`;
    return null;
  };

describe("handleDroppedMarkdown", () => {
  it("imports every Markdown file in order, then opens the first", async () => {
    const { transport, events, host } = hostFor(vaultAnswers());
    await handleDroppedMarkdown(host, ["/out/a.md", "/out/n.pdf", " /out/b.MARKDOWN "], config, "/v");
    expect(transport.commands()).toEqual([
      ["import_external_markdown", { vaultPath: "/v", sourcePath: "/out/a.md" }],
      ["import_external_markdown", { vaultPath: "/v", sourcePath: "/out/b.MARKDOWN" }],
    ]);
    expect(events).toEqual(["loading true", "error null", "save", "refresh", "open /v/a.md", "loading false"]);
  });

  it("stops at the first failure; the tree is not refreshed and no banner is used", async () => {
    let calls = 0;
    const { events, host } = hostFor((cmd, args) =>
      cmd === "import_external_markdown" && ++calls === 2 ? new Error("源文件不存在") : vaultAnswers()(cmd, args),
    );
    await handleDroppedMarkdown(host, ["/out/a.md", "/out/b.md", "/out/c.md"], config, "/v");
    expect(calls).toBe(2);
    expect(events).toEqual(["loading true", "error null", "save", "error 源文件不存在", "loading false"]);
  });

  it("does nothing without a Markdown path", async () => {
    const { events, host } = hostFor(vaultAnswers());
    await handleDroppedMarkdown(host, ["/out/a.docx"], config, "/v");
    expect(events).toEqual([]);
  });
});

describe("handleImport", () => {
  it("a dropped file: loading banner, new note opened, success banner with its name", async () => {
    const { events, host } = hostFor(vaultAnswers());
    await handleImport(host, "rules", "/out/攻略.txt");
    expect(events).toEqual([
      "loading true",
      "error null",
      "banner loading 正在整理并导入文档…",
      "save",
      "refresh",
      "open /v/攻略.md",
      "banner success 已成功导入「攻略.md」",
      "loading false",
    ]);
  });

  it("the assistant's loading text comes up before the picker, and a cancel clears it", async () => {
    const order: string[] = [];
    const { events, host } = hostFor((cmd) => {
      order.push(cmd);
      return null;
    });
    await handleImport(host, "ai", null);
    expect(events).toEqual([
      "loading true",
      "error null",
      "banner loading AI 正在整理文档，可能需要数十秒…",
      "save",
      "banner none",
      "loading false",
    ]);
    expect(order).toEqual(["service:dialog.open"]);
  });

  it("a picked file is organised the same way", async () => {
    const { events, host } = hostFor(vaultAnswers({ "service:dialog.open": "/out/表.txt" }));
    await handleImport(host, "rules", null);
    expect(events).toContain("banner success 已成功导入「表.md」");
  });

  it("a failure shows its message in the error line and behind 导入失败：", async () => {
    const { events, host } = hostFor(vaultAnswers({ read_file: "只是一段话" }));
    await handleImport(host, "rules", "/out/a.txt");
    const message = "未能识别文本结构。可尝试 AI 整理，或使用「No 1. 【标题】+ 特点/圣物/武器/词条」这类格式。";
    expect(events.slice(-3)).toEqual([`error ${message}`, `banner error 导入失败：${message}`, "loading false"]);
    expect(host.refreshVaultTree).not.toHaveBeenCalled();
  });

  it("does nothing without a configuration or a vault", async () => {
    const { events, host } = hostFor(vaultAnswers());
    await handleImport({ ...host, vaultPath: null }, "rules", "/out/a.txt");
    expect(events).toEqual([]);
  });
});
