// The page's command wrappers against the command table as the back end declares it (the test
// host lists it): a key renamed on either side fails here, not in the user's hands.

import * as ai from "../../ui/native/assistantCommands";
import { setTransport } from "../../ui/native/bridge";
import * as vault from "../../ui/native/vaultCommands";
import { commandCases } from "../../ui/testing/commandCases";
import { expect, test } from "./helpers";

interface DeclaredArg {
  key: string;
  type: "string" | "optional string" | "optional count" | "record";
}
interface DeclaredCommand {
  name: string;
  mode: "sync" | "async";
  args: DeclaredArg[];
}

// One call of every exported function that talks to the back end: those of the page's own
// tests, and the one that saves the configuration along the way.
const wrapperCalls: Record<string, () => Promise<unknown>> = {
  ...Object.fromEntries(commandCases.map(([wrapper, call]) => [wrapper, call])),
  rememberOpenedFile: () =>
    vault.rememberOpenedFile({ vault_path: "/v", last_opened_file: null, recent_files: [] }, "/v/a.md"),
};
// Exported functions that are not wrappers of one command.
const helpers = new Set([
  "bytesFromBase64",
  "withOpenedFile",
  "sourceAhead",
  "throwAiApiError",
  "invokeAiCommand",
  "AiApiError",
]);

function holdsType(value: unknown, type: DeclaredArg["type"]): boolean {
  switch (type) {
    case "string":
      return typeof value === "string";
    case "optional string":
      return value === null || value === undefined || typeof value === "string";
    case "optional count":
      return value === null || value === undefined || (Number.isInteger(value) && (value as number) >= 0);
    case "record":
      return typeof value === "object" && value !== null && !Array.isArray(value);
  }
}

test.afterEach(() => setTransport(undefined));

test("each wrapper sends a listed command with its declared keys; each command has one", async ({ host }) => {
  const response = await fetch(`${host.baseURL}/__test/commands`);
  expect(response.ok).toBe(true);
  const table = (await response.json()) as DeclaredCommand[];
  expect(table.length).toBeGreaterThan(0);
  const declared = new Map(table.map((command) => [command.name, command]));
  expect(declared.size, "names are unique").toBe(table.length);

  const exported = [...Object.entries(vault), ...Object.entries(ai)]
    .filter(([, value]) => typeof value === "function")
    .map(([name]) => name)
    .filter((name) => !helpers.has(name));
  expect(exported.sort(), "each wrapper is called below").toEqual(Object.keys(wrapperCalls).sort());

  const sent: Array<{ cmd: string; args: Record<string, unknown> }> = [];
  setTransport({
    send: async (cmd, args) => {
      sent.push({ cmd, args });
      return { ok: [] };
    },
    connect: () => undefined,
  });

  const covered = new Set<string>();
  for (const [wrapper, call] of Object.entries(wrapperCalls)) {
    sent.length = 0;
    await call().catch(() => undefined);
    expect(sent, `${wrapper} sends one command`).toHaveLength(1);
    const [{ cmd, args }] = sent;
    const command = declared.get(cmd);
    expect(command, `${wrapper} sends ${cmd}, a command of the table`).toBeDefined();
    const keys = command!.args.map((arg) => arg.key);
    const what = `${wrapper} -> ${cmd}`;
    expect(Object.keys(args).sort(), `${what}: argument keys`).toEqual([...keys].sort());
    for (const arg of command!.args) {
      expect(holdsType(args[arg.key], arg.type), `${what}: ${arg.key} is a ${arg.type}`).toBe(true);
    }
    covered.add(cmd);
  }
  expect(
    table.map((command) => command.name).filter((name) => !covered.has(name)),
    "commands without a wrapper",
  ).toEqual([]);
});
