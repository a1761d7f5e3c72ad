// The one module that talks to the native side. Everything else calls `invoke` and `listen`
// (through the typed wrappers in ui/native/vaultCommands.ts and ui/native/assistantCommands.ts).
//
// Two transports, chosen at run time: the desktop shell's message port, and loopback HTTP
// when the page is served by the test host. Both speak one message shape,
// {cmd, args} -> {ok: value} | {err: message}; a rejection always carries the raw message text.

import { BACKEND_EVENTS } from "./events";

export type Unlisten = () => void;
export interface BackendEvent<T = unknown> {
  event: string;
  payload: T;
}
export type EventHandler<T = unknown> = (event: BackendEvent<T>) => void;

type Reply = { ok: unknown } | { err: string };

export interface Transport {
  // Resolves with the raw reply object; `invoke` checks its shape.
  send(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  // Starts delivering back-end events to `sink`.
  connect(sink: (event: string, payload: unknown) => void): void;
}

// Names the shell's own services answer to; the system's commands have plain names.
export const SERVICE = {
  listen: "service:event.listen",
  unlisten: "service:event.unlisten",
  openDialog: "service:dialog.open",
  openUrl: "service:opener.open_url",
  showWindow: "service:window.show",
} as const;

// The function the desktop shell calls (through evaluate-javascript) to deliver an event.
// The page defines it; the shell injects nothing of its own.
export const EVENT_DISPATCHER = "__inkforgeDispatchEvent";

interface WebKitHandler {
  postMessage(message: unknown): Promise<unknown>;
}

// The shell's script-message handler lives in a script world of its own, where no script of
// the page (nor of a frame) can read it or the key it sends with each message. That world
// hands the page one message port, to the first script that asks: this module asks as it
// loads, before anything else of the page has run. The port arrives during the asking event.
export const SHELL_CONNECT_EVENT = "inkforge-bridge-connect";
export const SHELL_PORT_EVENT = "inkforge-bridge-port";

function claimShellPort(): MessagePort | undefined {
  if (typeof window === "undefined" || typeof CustomEvent === "undefined") return undefined;
  let port: MessagePort | undefined;
  const take = (event: Event) => {
    port ??= (event as MessageEvent).ports?.[0];
  };
  window.addEventListener(SHELL_PORT_EVENT, take);
  try {
    window.dispatchEvent(new CustomEvent(SHELL_CONNECT_EVENT));
  } finally {
    window.removeEventListener(SHELL_PORT_EVENT, take);
  }
  return port;
}

const shellPort = claimShellPort();

// The port as a handler: each message carries an id, and its reply comes back with it.
export function portHandler(port: MessagePort): WebKitHandler {
  let nextId = 1;
  const waiting = new Map<number, (text: unknown) => void>();
  port.onmessage = (event: MessageEvent) => {
    const data = event.data as { id?: unknown; text?: unknown } | null;
    const done = typeof data?.id === "number" ? waiting.get(data.id) : undefined;
    if (!done) return;
    waiting.delete(data!.id as number);
    done(data!.text);
  };
  return {
    postMessage(message) {
      const id = nextId++;
      return new Promise((resolve) => {
        waiting.set(id, resolve);
        try {
          port.postMessage({ id, ...(message as object) });
        } catch (reason) {
          waiting.delete(id);
          throw reason;
        }
      });
    },
  };
}

function asReply(value: unknown): Reply {
  if (value && typeof value === "object") {
    if ("err" in value) return { err: String((value as { err: unknown }).err) };
    if ("ok" in value) return { ok: (value as { ok: unknown }).ok };
  }
  return { err: "bridge: malformed reply" };
}

export function webkitTransport(handler: WebKitHandler): Transport {
  return {
    // The shell answers with the reply's JSON text.
    async send(cmd, args) {
      const text = await handler.postMessage({ cmd, args });
      if (typeof text !== "string") return undefined;
      try {
        return JSON.parse(text) as unknown;
      } catch {
        return undefined;
      }
    },
    connect(sink) {
      (window as unknown as Record<string, unknown>)[EVENT_DISPATCHER] = (event: string, payload: unknown) =>
        sink(event, payload);
    },
  };
}

export function httpTransport(base = ""): Transport {
  return {
    async send(cmd, args) {
      const response = await fetch(`${base}/__bridge/invoke`, {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ cmd, args }),
      });
      if (!response.ok) return { err: `bridge: HTTP ${response.status}` };
      return response.json();
    },
    connect(sink) {
      const source = new EventSource(`${base}/__bridge/events`);
      source.onmessage = (message) => sink("message", JSON.parse(message.data));
      // Named SSE events: the host sends `event: NAME`, so listen for every name we know of.
      const forward = (message: MessageEvent) => sink(message.type, JSON.parse(message.data));
      for (const name of knownEventNames) source.addEventListener(name, forward);
      eventSource = source;
    },
  };
}

// Events the page may hear; the HTTP transport subscribes to each by name.
const knownEventNames = new Set<string>(BACKEND_EVENTS);
let eventSource: EventSource | undefined;

let transport: Transport | undefined;
const listeners = new Map<string, Map<number, EventHandler>>();

function deliver(event: string, payload: unknown) {
  const handlers = listeners.get(event);
  if (!handlers) return;
  for (const handler of [...handlers.values()]) handler({ event, payload });
}

function currentTransport(): Transport {
  if (!transport) {
    transport = shellPort ? webkitTransport(portHandler(shellPort)) : httpTransport();
    transport.connect(deliver);
  }
  return transport;
}

// For tests: replace the transport (and forget every listener).
export function setTransport(next: Transport | undefined) {
  eventSource?.close();
  eventSource = undefined;
  listeners.clear();
  transport = next;
  next?.connect(deliver);
}

export async function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const reply = asReply(await currentTransport().send(cmd, args));
  if ("err" in reply) throw reply.err;
  return reply.ok as T;
}

// Local keys of the handlers; the native side's listener id is learnt once it answers.
let nextLocalKey = 1;

// The handler is in place before the native side is asked: once it counts the listener it may
// send the event at once, and that event can arrive before the answer to the listen call.
export async function listen<T = unknown>(event: string, handler: EventHandler<T>): Promise<Unlisten> {
  const key = nextLocalKey++;
  let handlers = listeners.get(event);
  if (!handlers) listeners.set(event, (handlers = new Map()));
  handlers.set(key, handler as EventHandler);
  const drop = () => {
    const current = listeners.get(event);
    if (!current?.delete(key)) return false;
    if (current.size === 0) listeners.delete(event);
    return true;
  };
  let id: number;
  try {
    id = await invoke<number>(SERVICE.listen, { event });
  } catch (reason) {
    drop();
    throw reason;
  }
  return () => {
    if (drop()) void invoke(SERVICE.unlisten, { event, id }).catch(() => undefined);
  };
}

export interface DialogFilter {
  name: string;
  extensions: string[];
}
export interface OpenDialogOptions {
  title?: string;
  directory?: boolean;
  multiple?: boolean;
  filters?: DialogFilter[];
}

// A native open dialog: the chosen path (or paths with `multiple`), null when cancelled.
export function openDialog(options: OpenDialogOptions): Promise<string | string[] | null> {
  return invoke<string | string[] | null>(SERVICE.openDialog, { options });
}

// Hands an address to the operating system; the shell opens only http, https, mailto and tel.
export function openUrl(url: string): Promise<void> {
  return invoke<void>(SERVICE.openUrl, { url });
}

// Shows the window, hidden or not, and brings it to the front.
export function showWindow(): Promise<void> {
  return invoke<void>(SERVICE.showWindow);
}
