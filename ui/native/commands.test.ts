import { afterEach, describe, expect, it } from "vitest";
import * as ai from "./assistantCommands";
import { setTransport } from "./bridge";
import * as vault from "./vaultCommands";
import { installFakeTransport } from "../testing/fakeTransport";
import type { AppConfig } from "./types";

afterEach(() => setTransport(undefined));

const config: AppConfig = { vault_path: "/v", last_opened_file: null, recent_files: [] };
const aiConfig: ai.AiConfig = {
  enabled: true,
  provider: "kimi",
  baseUrl: "https://example.invalid/v1",
  apiKey: "",
  model: "m",
  timeoutMs: 120000,
};
const request = { action: "polish", markdown: "# t" };
const chat = { messages: [{ role: "user", content: "hi" }] };

// Every command of the command interface, with the argument keys it reads.
const cases: [string, () => Promise<unknown>, string, Record<string, unknown>][] = [
  ["readFile", () => vault.readFile("/v/a.md"), "read_file", { path: "/v/a.md" }],
  ["readBinaryFile", () => vault.readBinaryFile("/v/a.png"), "read_binary_file", { path: "/v/a.png" }],
  ["writeFile", () => vault.writeFile("/v/a.md", "x", "/v"), "write_file", { path: "/v/a.md", content: "x", vaultPath: "/v" }],
  ["loadConfig", () => vault.loadConfig(), "load_config", {}],
  ["saveConfig", () => vault.saveConfig(config), "save_config", { config }],
  ["listVaultFiles", () => vault.listVaultFiles("/v"), "list_vault_files", { vaultPath: "/v" }],
  ["createNote", () => vault.createNote("/v", "a/n.md"), "create_note", { vaultPath: "/v", relativePath: "a/n.md" }],
  ["createFolder", () => vault.createFolder("/v", "a"), "create_folder", { vaultPath: "/v", relativePath: "a" }],
  ["deleteNote", () => vault.deleteNote("/v", "/v/a.md"), "delete_note", { vaultPath: "/v", filePath: "/v/a.md" }],
  [
    "moveNote",
    () => vault.moveNote("/v", "/v/a.md", "b"),
    "move_note",
    { vaultPath: "/v", filePath: "/v/a.md", targetFolderRelative: "b" },
  ],
  [
    "moveFolder",
    () => vault.moveFolder("/v", "a", "b"),
    "move_folder",
    { vaultPath: "/v", folderRelative: "a", targetParentRelative: "b" },
  ],
  [
    "renameNote",
    () => vault.renameNote("/v", "/v/a.md", "b"),
    "rename_note",
    { vaultPath: "/v", filePath: "/v/a.md", newName: "b" },
  ],
  ["loadVaultOrder", () => vault.loadVaultOrder("/v"), "load_vault_order", { vaultPath: "/v" }],
  [
    "saveVaultOrder",
    () => vault.saveVaultOrder("/v", { "": ["a.md"] }),
    "save_vault_order",
    { vaultPath: "/v", order: { "": ["a.md"] } },
  ],
  ["ensureInbox", () => vault.ensureInbox("/v"), "ensure_inbox", { vaultPath: "/v" }],
  ["resolveVaultPath", () => vault.resolveVaultPath("~/v"), "resolve_vault_path", { vaultPath: "~/v" }],
  [
    "importExternalMarkdown",
    () => vault.importExternalMarkdown("/v", "/tmp/x.md"),
    "import_external_markdown",
    { vaultPath: "/v", sourcePath: "/tmp/x.md" },
  ],
  ["ensureDefaultVault", () => vault.ensureDefaultVault(), "ensure_default_vault", {}],
  ["exitApp", () => vault.exitApp(), "exit_app", {}],
  ["loadAiConfig", () => ai.loadAiConfig(), "load_ai_config", {}],
  ["saveAiConfig", () => ai.saveAiConfig(aiConfig), "save_ai_config", { config: aiConfig }],
  ["clearAiApiKey", () => ai.clearAiApiKey(), "clear_ai_api_key", {}],
  ["takeOpenedFiles", () => vault.takeOpenedFiles(), "take_opened_files", {}],
  ["aiAssist", () => ai.aiAssist(request), "ai_assist", { request }],
  ["testAiConnection", () => ai.testAiConnection(), "test_ai_connection", {}],
  ["chatCompletion", () => ai.chatCompletion(chat), "chat_completion", { request: chat }],
  ["saveAiConfigAsNew", () => ai.saveAiConfigAsNew(aiConfig), "save_ai_config_as_new", { config: aiConfig }],
  ["readNote", () => vault.readNote("/v/a.md", "/v"), "read_note", { path: "/v/a.md", vaultPath: "/v" }],
  [
    "checkNote",
    () => vault.checkNote("/v/a.md", "/v", "1"),
    "check_note",
    { path: "/v/a.md", vaultPath: "/v", version: "1" },
  ],
  [
    "saveNote",
    () => vault.saveNote("/v/a.md", "x", "/v", null),
    "save_note",
    { path: "/v/a.md", content: "x", vaultPath: "/v", version: null },
  ],
  [
    "saveNoteCopy",
    () => vault.saveNoteCopy("/v/a.md", "x", "副本", null),
    "save_note_copy",
    { path: "/v/a.md", content: "x", label: "副本", vaultPath: null },
  ],
  ["watchNote", () => vault.watchNote("/v/a.md", "/v"), "watch_note", { path: "/v/a.md", vaultPath: "/v" }],
];

describe("command wrappers", () => {
  it("cover all 32 commands once each", () => {
    expect(new Set(cases.map(([, , command]) => command)).size).toBe(32);
  });

  it.each(cases)("%s sends %s with its argument keys", async (_name, call, command, args) => {
    const fake = installFakeTransport(() => (command === "read_binary_file" ? "AP8=" : null));
    await call();
    expect(fake.calls).toEqual([[command, args]]);
  });

  it("writeFile sends a null vaultPath when none is given", async () => {
    const fake = installFakeTransport();
    await vault.writeFile("/v/a.md", "x");
    expect(fake.calls).toEqual([["write_file", { path: "/v/a.md", content: "x", vaultPath: null }]]);
  });

  it.each([
    ["", []],
    ["AA==", [0]],
    ["AIA=", [0, 128]],
    ["AID/", [0, 128, 255]],
    ["/+7dzLuqmYg=", [255, 238, 221, 204, 187, 170, 153, 136]],
  ])("readBinaryFile turns the base64 text %j into its bytes", async (text, expected) => {
    installFakeTransport(() => text);
    const bytes = await vault.readBinaryFile("/v/a.png");
    expect(bytes).toBeInstanceOf(Uint8Array);
    expect([...bytes]).toEqual(expected);
  });

  it("passes a vault command's rejection text through unchanged", async () => {
    installFakeTransport(() => new Error("删除失败: /v/a.md"));
    await expect(vault.deleteNote("/v", "/v/a.md")).rejects.toBe("删除失败: /v/a.md");
  });
});

describe("rememberOpenedFile", () => {
  const paths = (n: number) => Array.from({ length: n }, (_, i) => `/v/${i}.md`);

  it.each<[string, string[], string, string[]]>([
    ["puts a new path first", ["/v/a.md"], "/v/b.md", ["/v/b.md", "/v/a.md"]],
    ["moves a known path to the front", ["/v/a.md", "/v/b.md", "/v/c.md"], "/v/b.md", ["/v/b.md", "/v/a.md", "/v/c.md"]],
    ["drops the oldest past ten", paths(10), "/v/new.md", ["/v/new.md", ...paths(9)]],
  ])("%s", async (_label, recent, path, expected) => {
    const fake = installFakeTransport();
    const before = { ...config, recent_files: recent };
    const next = await vault.rememberOpenedFile(before, path);
    expect(next).toEqual({ vault_path: "/v", last_opened_file: path, recent_files: expected });
    expect(fake.calls).toEqual([["save_config", { config: next }]]);
    expect(before.recent_files).toEqual(recent);
  });

  it("fails with the save's message", async () => {
    installFakeTransport(() => new Error("保存配置失败: 磁盘已满"));
    await expect(vault.rememberOpenedFile(config, "/v/a.md")).rejects.toBe("保存配置失败: 磁盘已满");
  });
});

describe("assistant wrappers", () => {
  it.each<[string, unknown, string]>([
    ["a text", "AI 请求失败: 401", "AI 请求失败: 401"],
    ["an error", new Error("超时"), "超时"],
    ["anything else", 42, "未知 API 错误"],
  ])("turn %s into an AiApiError", async (_label, reason, message) => {
    setTransport({ send: () => Promise.reject(reason), connect: () => undefined });
    const error = await ai.loadAiConfig().catch((caught: unknown) => caught);
    expect(error).toBeInstanceOf(ai.AiApiError);
    expect(error).toMatchObject({ name: "AiApiError", message });
  });

  it("carry a command's rejection text unchanged", async () => {
    installFakeTransport(() => new Error("AI 功能未启用"));
    await expect(ai.aiAssist(request)).rejects.toMatchObject({ name: "AiApiError", message: "AI 功能未启用" });
  });
});
