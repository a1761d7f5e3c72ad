// Every command of the command interface, called through its page wrapper, with the
// arguments it sends: the one list the page's tests of the commands share.
import * as ai from "../native/assistantCommands";
import * as vault from "../native/vaultCommands";
import type { AppConfig } from "../native/types";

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

// Wrapper, its call, the command it sends and the arguments it sends with it.
export const commandCases: [string, () => Promise<unknown>, string, Record<string, unknown>][] = [
  ["readFile", () => vault.readFile("/v/a.md"), "read_file", { path: "/v/a.md", maxBytes: null }],
  ["readBinaryFile", () => vault.readBinaryFile("/v/a.png"), "read_binary_file", { path: "/v/a.png", maxBytes: null }],
  [
    "writeFile",
    () => vault.writeFile("/v/a.md", "x", "/v"),
    "write_file",
    { path: "/v/a.md", content: "x", vaultPath: "/v" },
  ],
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
  [
    "watchNote",
    () => vault.watchNote("/v/a.md", "/v", "1"),
    "watch_note",
    { path: "/v/a.md", vaultPath: "/v", version: "1" },
  ],
  [
    "findMovedNote",
    () => vault.findMovedNote("/v/a.md", "/v", "1", "/v/b.md"),
    "find_moved_note",
    { path: "/v/a.md", vaultPath: "/v", version: "1", movedTo: "/v/b.md" },
  ],
  [
    "saveRecoveryCopy",
    () => vault.saveRecoveryCopy("/v/a.md", "x"),
    "save_recovery_copy",
    { path: "/v/a.md", content: "x" },
  ],
  ["listRecoveryFiles", () => vault.listRecoveryFiles(), "list_recovery_files", {}],
  ["watchVault", () => vault.watchVault("/v"), "watch_vault", { vaultPath: "/v" }],
];
