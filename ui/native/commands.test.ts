import { afterEach, describe, expect, it } from "vitest";
import * as ai from "./assistantCommands";
import { setTransport } from "./bridge";
import * as vault from "./vaultCommands";
import { commandCases as cases } from "../testing/commandCases";
import type { AppConfig } from "./types";
import { installFakeTransport } from "../testing/fakeTransport";

afterEach(() => setTransport(undefined));

const config: AppConfig = { vault_path: "/v", last_opened_file: null, recent_files: [] };
const request = { action: "polish", markdown: "# t" };

describe("command wrappers", () => {
  it("cover all 35 commands once each", () => {
    expect(new Set(cases.map(([, , command]) => command)).size).toBe(35);
  });

  it.each(cases)("%s sends %s with its argument keys", async (_name, call, command, args) => {
    const fake = installFakeTransport(() => (command === "read_binary_file" ? "AP8=" : null));
    await call();
    expect(fake.calls).toEqual([[command, args]]);
  });

  it.each<[string, () => Promise<unknown>, string]>([
    ["readFile", () => vault.readFile("/in/a.txt", 2048), "read_file"],
    ["readBinaryFile", () => vault.readBinaryFile("/in/a.txt", 2048), "read_binary_file"],
  ])("%s sends the most bytes it takes", async (_name, call, command) => {
    const fake = installFakeTransport(() => (command === "read_binary_file" ? "AP8=" : null));
    await call();
    expect(fake.calls).toEqual([[command, { path: "/in/a.txt", maxBytes: 2048 }]]);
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
    [
      "moves a known path to the front",
      ["/v/a.md", "/v/b.md", "/v/c.md"],
      "/v/b.md",
      ["/v/b.md", "/v/a.md", "/v/c.md"],
    ],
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
