// One test host per test: a fresh HOME, the packed page on 127.0.0.1, and helpers that drive
// the host's test controls. Every request that would leave the machine is blocked and recorded.

import { test as base, expect as baseExpect } from "@playwright/test";
import { spawn, type ChildProcess } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";

// How long an expectation waits for the page. A start-up (the host's reads, the page's script,
// the shell and the editor) takes well under a second on an idle machine but several seconds on
// two loaded cores; the expectations themselves are as strict as ever, only patient.
export const EXPECT_TIMEOUT_MS = 20_000;
export const expect = baseExpect.configure({ timeout: EXPECT_TIMEOUT_MS });

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const buildDir = path.resolve(repoRoot, process.env.INKFORGE_BUILD_DIR ?? "build");
export const hostBinary = path.join(buildDir, "scrivlet-testhost");

export type BridgeReply<T = unknown> = { ok: T } | { err: string };

export interface HostState {
  eventClients: number;
  // Events the page holds a listener for, each once, sorted.
  listening: string[];
  window: { visible: boolean; shown: number; hidden: number; focused: number; unminimized: number };
}

export interface TestHost {
  baseURL: string;
  // The temporary HOME the host runs with (its config and Documents folders live under it).
  home: string;
  // A command or service call straight to the bridge, as the page would send it.
  invokeHost<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<BridgeReply<T>>;
  emit(event: string, payload?: unknown): Promise<void>;
  // The answer of the next open dialog (null for a cancel).
  queueDialog(answer: unknown): Promise<void>;
  // Files dropped on the window: "window://drag-enter" then "window://drag-drop".
  drop(paths: string[]): Promise<void>;
  // What a second launch hands over (its program path first, as on a real command line).
  secondInstance(args: string[], cwd?: string): Promise<void>;
  openedUrls(): Promise<string[]>;
  state(): Promise<HostState>;
  // Requests the page tried to send off the machine; they were aborted.
  blockedRequests: string[];
  // Resolves once a page holds the event stream open (events sent before that are lost).
  waitForEventStream(): Promise<void>;
  // Resolves once the page has subscribed to `event` through its bridge and holds the event
  // stream open.
  waitForListener(event: string): Promise<void>;
  // Resolves with the host's exit code once it has ended (on its own, e.g. after exit_app).
  exited(): Promise<number | null>;
  // What the host wrote on standard error so far.
  stderr(): string;
}

export interface HostOptions {
  // Extra command-line arguments for the host, treated like the program's own (launch paths);
  // a leading "~/" stands for the temporary HOME.
  hostArgs: string[];
  // Files written into the new HOME before the host starts (relative path -> text), such as a
  // configuration or a vault.
  homeFiles: Record<string, string>;
  // Whether the host may reach the session's keyring (and so store the assistant's key).
  keyring: boolean;
}

async function startHost(home: string, extraArgs: string[], keyring: boolean) {
  const env: NodeJS.ProcessEnv = {
    PATH: process.env.PATH,
    HOME: home,
    LANG: "C.UTF-8",
  };
  // The assistant's key lives in the session's keyring (scripts/session.sh starts one); only
  // the tests that store a key reach it.
  if (keyring && process.env.DBUS_SESSION_BUS_ADDRESS) {
    env.DBUS_SESSION_BUS_ADDRESS = process.env.DBUS_SESSION_BUS_ADDRESS;
  }
  const child: ChildProcess = spawn(hostBinary, ["--port", "0", ...extraArgs], {
    cwd: home,
    env,
    stdio: ["ignore", "pipe", "pipe"],
  });
  let stderr = "";
  child.stderr!.setEncoding("utf8");
  child.stderr!.on("data", (chunk: string) => (stderr += chunk));

  const baseURL = await new Promise<string>((resolve, reject) => {
    const lines = createInterface({ input: child.stdout! });
    const timer = setTimeout(() => reject(new Error(`test host did not start: ${stderr}`)), 15_000);
    lines.once("line", (line) => {
      clearTimeout(timer);
      const match = /^listening on (http:\/\/127\.0\.0\.1:\d+)$/.exec(line);
      if (match) resolve(match[1]);
      else reject(new Error(`unexpected first line from the test host: ${line}`));
    });
    child.once("error", (error) => {
      clearTimeout(timer);
      reject(error);
    });
    child.once("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`test host exited with ${code}: ${stderr}`));
    });
  });
  const exited = new Promise<number | null>((resolve) => {
    if (child.exitCode !== null) resolve(child.exitCode);
    else child.once("exit", (code) => resolve(code));
  });
  return { child, baseURL, exited, stderr: () => stderr };
}

async function stopHost(child: ChildProcess) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((resolve) => child.once("exit", resolve));
  child.kill("SIGTERM");
  await exited;
}

async function post(baseURL: string, route: string, body: unknown): Promise<unknown> {
  const response = await fetch(`${baseURL}${route}`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
  const reply = (await response.json()) as unknown;
  if (!response.ok) throw new Error(`${route}: HTTP ${response.status} ${JSON.stringify(reply)}`);
  return reply;
}

async function control(baseURL: string, route: string, body: unknown) {
  const reply = (await post(baseURL, route, body)) as BridgeReply;
  if ("err" in reply) throw new Error(`${route}: ${reply.err}`);
}

export const test = base.extend<HostOptions & { host: TestHost }>({
  hostArgs: [[], { option: true }],
  homeFiles: [{}, { option: true }],
  keyring: [false, { option: true }],

  host: async ({ hostArgs, homeFiles, keyring }, use) => {
    const home = mkdtempSync(path.join(tmpdir(), "scrivlet-e2e-"));
    for (const [relative, text] of Object.entries(homeFiles)) {
      const file = path.join(home, relative);
      mkdirSync(path.dirname(file), { recursive: true });
      writeFileSync(file, text);
    }
    const args = hostArgs.map((arg) => (arg.startsWith("~/") ? path.join(home, arg.slice(2)) : arg));
    const started = await startHost(home, args, keyring);
    const { baseURL } = started;
    const state = async () => (await (await fetch(`${baseURL}/__test/state`)).json()) as HostState;
    const host: TestHost = {
      baseURL,
      home,
      invokeHost: <T>(cmd: string, args: Record<string, unknown> = {}) =>
        post(baseURL, "/__bridge/invoke", { cmd, args }) as Promise<BridgeReply<T>>,
      emit: (event, payload = null) => control(baseURL, "/__test/emit", { event, payload }),
      queueDialog: (answer) => control(baseURL, "/__test/dialog", { answer }),
      drop: (paths) => control(baseURL, "/__test/drop", { paths }),
      secondInstance: (args, cwd = home) => control(baseURL, "/__test/second-instance", { args, cwd }),
      openedUrls: async () => (await (await fetch(`${baseURL}/__test/opened`)).json()) as string[],
      state,
      waitForEventStream: () =>
        expect.poll(async () => (await state()).eventClients, { timeout: EXPECT_TIMEOUT_MS }).toBeGreaterThan(0),
      // The event reaches the page only over its event stream, so that must be open as well.
      waitForListener: (event) =>
        expect
          .poll(
            async () => {
              const now = await state();
              return now.eventClients > 0 && now.listening.includes(event);
            },
            { timeout: EXPECT_TIMEOUT_MS },
          )
          .toBe(true),
      blockedRequests: [],
      exited: () => started.exited,
      stderr: started.stderr,
    };
    try {
      await use(host);
    } finally {
      await stopHost(started.child);
      rmSync(home, { recursive: true, force: true });
    }
  },

  baseURL: async ({ host }, use) => {
    await use(host.baseURL);
  },

  context: async ({ context, host }, use) => {
    await context.route(
      (url) => url.hostname !== "127.0.0.1",
      async (route) => {
        host.blockedRequests.push(route.request().url());
        await route.abort("blockedbyclient");
      },
    );
    await use(context);
  },
});
