// Mounts the application controller against a deferred bridge, with the command sequences
// that the tests of the controller share.
import { act, fireEvent, render } from "@testing-library/react";
import { StrictMode } from "react";
import { AppShell } from "../app/AppShell";
import { ThemeProvider } from "../layout/ThemeProvider";
import type { AppConfig, VaultFileEntry, VaultOrderMap } from "../native/types";
import { reconcileOrder } from "../sidebar/order";
import { buildVaultTree } from "../sidebar/tree";
import { installDeferredTransport, type Step } from "./fakeTransport";

export const AI_OFF = {
  enabled: false,
  provider: "openai",
  baseUrl: "",
  model: "",
  timeoutMs: 60000,
  hasApiKey: false,
  apiKeyHint: null,
};

export const VAULT = "/home/u/文档/笔记";
export const at = (relative: string) => `${VAULT}/${relative}`;
export const entry = (relative: string): VaultFileEntry => ({ path: at(relative), relative });

export const config = (over: Partial<AppConfig> = {}): AppConfig => ({
  vault_path: VAULT,
  last_opened_file: null,
  recent_files: [],
  ...over,
});

export const settle = () =>
  act(async () => {
    for (let i = 0; i < 10; i++) await Promise.resolve();
  });

export interface Shell {
  bridge: ReturnType<typeof installDeferredTransport>;
  container: HTMLElement;
  showWindow: () => Promise<void>;
  shown: () => number;
}

// `stored`: the page's local storage as the last run left it. `atOnce`: commands answered at
// once, whenever they come, in place of the defaults.
export function mountShell(stored: Record<string, string> = {}, atOnce: Record<string, unknown> = {}): Shell {
  localStorage.clear();
  for (const [key, value] of Object.entries(stored)) localStorage.setItem(key, value);
  // The assistant's availability is asked for on its own schedule; it is off here, as are the
  // monitors and the recovery files.
  const bridge = installDeferredTransport(settle, {
    load_ai_config: AI_OFF,
    watch_note: null,
    watch_vault: null,
    list_recovery_files: [],
    ...atOnce,
  });
  let shown = 0;
  const showWindow = async () => {
    shown++;
  };
  const { container } = render(
    <StrictMode>
      <ThemeProvider>
        <AppShell showWindow={showWindow} tutorialMarkdown={() => "# 教程\n"} />
      </ThemeProvider>
    </StrictMode>,
  );
  return { bridge, container, showWindow, shown: () => shown };
}

// list_vault_files and load_vault_order, and the order file when the reconciled map differs.
export function refreshSteps(files: VaultFileEntry[], order: VaultOrderMap, reconciled?: VaultOrderMap): Step[] {
  const steps: Step[] = [
    ["list_vault_files", { vaultPath: VAULT }, { files, folders: [] }],
    ["load_vault_order", { vaultPath: VAULT }, order],
  ];
  if (reconciled) steps.push(["save_vault_order", { vaultPath: VAULT, order: reconciled }, null]);
  return steps;
}

// The version the fake back end hands out for a note's files.
export const versionOf = (path: string) => `v:${path}`;
export const opened = (path: string, text: string) => ({ content: text, version: versionOf(path) });
export const savedAs = (path: string, writeBackError: string | null = null) => ({
  state: "saved",
  version: versionOf(path),
  writeBackError,
});
// A save of the open note over the version it was opened with.
export function saveStep(path: string, content: string, answer: unknown = savedAs(path)): Step {
  return ["save_note", { path, content, vaultPath: VAULT, version: versionOf(path) }, answer];
}

export function openSteps(path: string, text: string, before: AppConfig): Step[] {
  const recent = [path, ...before.recent_files.filter((p) => p !== path)].slice(0, 10);
  return [
    ["read_note", { path, vaultPath: before.vault_path ?? VAULT }, opened(path, text)],
    ["save_config", { config: { ...before, last_opened_file: path, recent_files: recent } }, null],
  ];
}

// The order map that the tree of these notes already agrees with.
export const agreeingOrder = (files: VaultFileEntry[]): VaultOrderMap => reconcileOrder({}, buildVaultTree(files));

// A start-up with a configured vault that opens `open` (listed in `files`) with `text`. The
// last opened note is read while the vault is listed; when it is the note opened, that read's
// text is shown, else the note is read again after the listing.
export function bootSteps(files: VaultFileEntry[], open: string, text: string, start = config()): Step[] {
  const order = agreeingOrder(files);
  const withVault = { ...start, vault_path: VAULT };
  const last = start.last_opened_file;
  const [read, remember] = openSteps(open, text, withVault);
  return [
    ["load_config", {}, start],
    ["take_opened_files", {}, []],
    ["resolve_vault_path", { vaultPath: VAULT }, VAULT],
    ...refreshSteps(files, order),
    ...(last ? [["read_note", { path: last, vaultPath: VAULT }, opened(last, last === open ? text : "")] as Step] : []),
    ...(start.vault_path === VAULT ? [] : [["save_config", { config: withVault }, null] as Step]),
    ...(last === open ? [remember] : [read, remember]),
  ];
}

// A mounted shell once its start-up, which opens `open`, is done.
export async function bootShell(
  files: VaultFileEntry[],
  open: string,
  text: string,
  atOnce: Record<string, unknown> = {},
): Promise<Shell> {
  const shell = mountShell({}, atOnce);
  await shell.bridge.play(bootSteps(files, open, text));
  await shell.bridge.idle();
  return shell;
}

export const editorOf = (container: HTMLElement) => container.querySelector<HTMLTextAreaElement>(".prose-editor");
export const statusOf = (container: HTMLElement) => container.querySelector(".toolbar-status")?.textContent;
export const errorOf = (container: HTMLElement) => container.querySelector(".sidebar-error")?.textContent ?? null;

export async function type(container: HTMLElement, text: string) {
  const editor = editorOf(container);
  if (!editor) throw new Error("no editor");
  fireEvent.change(editor, { target: { value: text } });
  await settle();
}

export async function press(key: string, init: KeyboardEventInit = { ctrlKey: true }) {
  fireEvent.keyDown(window, { key, ...init });
  await settle();
}

export async function click(element: Element | null) {
  if (!element) throw new Error("nothing to click");
  fireEvent.click(element);
  await settle();
}
