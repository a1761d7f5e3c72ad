import { afterEach, describe, expect, it, vi } from "vitest";
import { invoke, listen, portHandler, SERVICE, setTransport, webkitTransport, type Transport } from "./bridge";

function fakeTransport(answer: (cmd: string, args: Record<string, unknown>) => unknown) {
  let sink: (event: string, payload: unknown) => void = () => undefined;
  const calls: [string, Record<string, unknown>][] = [];
  let nextId = 1;
  const transport: Transport = {
    async send(cmd, args) {
      calls.push([cmd, args]);
      if (cmd === SERVICE.listen) return { ok: nextId++ };
      if (cmd === SERVICE.unlisten) return { ok: null };
      return answer(cmd, args) as { ok: unknown };
    },
    connect(next) {
      sink = next;
    },
  };
  return { transport, calls, emit: (event: string, payload: unknown) => sink(event, payload) };
}

afterEach(() => setTransport(undefined));

describe("invoke", () => {
  it("resolves with the value and rejects with the raw message string", async () => {
    const fake = fakeTransport((cmd) =>
      cmd === "read_file" ? { ok: "# 标题" } : { err: "读取文件失败: 没有那个文件" },
    );
    setTransport(fake.transport);
    await expect(invoke("read_file", { path: "/v/a.md" })).resolves.toBe("# 标题");
    await expect(invoke("delete_note", {})).rejects.toBe("读取文件失败: 没有那个文件");
    expect(fake.calls[0]).toEqual(["read_file", { path: "/v/a.md" }]);
  });

  it("treats a reply without ok or err as a failure, never as success", async () => {
    setTransport(fakeTransport(() => undefined).transport);
    await expect(invoke("load_config")).rejects.toBe("bridge: malformed reply");
  });

  it("resolves a null value as null", async () => {
    setTransport(fakeTransport(() => ({ ok: null })).transport);
    await expect(invoke("exit_app")).resolves.toBeNull();
  });
});

describe("the desktop shell's transport", () => {
  // The shell answers each message with the reply's JSON text.
  it.each([
    ["a value", '{"ok":{"files":[{"path":"/v/a.md"}]}}', { ok: { files: [{ path: "/v/a.md" }] } }],
    ["a failure", '{"err":"读取文件失败"}', { err: "读取文件失败" }],
    ["text that is not JSON", '{"ok":', { err: "bridge: malformed reply" }],
    ["no reply at all", undefined, { err: "bridge: malformed reply" }],
    ["a value instead of text", { ok: 1 }, { err: "bridge: malformed reply" }],
  ])("reads %s", async (_case, answer, expected) => {
    const postMessage = vi.fn(async () => answer);
    setTransport(webkitTransport({ postMessage }));
    const outcome = await invoke("list_vault_files", { vault: "/v" }).then(
      (ok: unknown) => ({ ok }),
      (err: unknown) => ({ err }),
    );
    expect(outcome).toEqual(expected);
    expect(postMessage).toHaveBeenCalledWith({ cmd: "list_vault_files", args: { vault: "/v" } });
  });
});

describe("the shell's message port", () => {
  // The shell's side of the port answers each message with its id; answers may come in any
  // order, and each goes to its own call.
  it("gives each call its own reply", async () => {
    const { port1, port2 } = new MessageChannel();
    const seen: unknown[] = [];
    port2.onmessage = ({ data }: MessageEvent) => {
      seen.push(data);
      const { id, cmd } = data as { id: number; cmd: string };
      const text = JSON.stringify({ ok: cmd });
      setTimeout(() => port2.postMessage({ id, text }), cmd === "slow" ? 20 : 0);
    };
    setTransport(webkitTransport(portHandler(port1)));
    const [slow, fast] = await Promise.all([invoke("slow", { a: 1 }), invoke("fast")]);
    expect([slow, fast]).toEqual(["slow", "fast"]);
    expect(seen).toEqual([
      { id: 1, cmd: "slow", args: { a: 1 } },
      { id: 2, cmd: "fast", args: {} },
    ]);
    port1.close();
    port2.close();
  });
});

describe("listen", () => {
  it("delivers only the named event until unlistened", async () => {
    const fake = fakeTransport(() => ({ ok: null }));
    setTransport(fake.transport);
    const handler = vi.fn();
    const unlisten = await listen<string[]>("open-file", handler);
    fake.emit("open-file", ["/a.md"]);
    fake.emit("app://window-hide", null);
    expect(handler).toHaveBeenCalledTimes(1);
    expect(handler).toHaveBeenCalledWith({ event: "open-file", payload: ["/a.md"] });
    unlisten();
    unlisten();
    fake.emit("open-file", ["/b.md"]);
    expect(handler).toHaveBeenCalledTimes(1);
    expect(fake.calls.filter(([cmd]) => cmd === SERVICE.unlisten)).toEqual([
      [SERVICE.unlisten, { event: "open-file", id: 1 }],
    ]);
  });

  it("delivers an event the native side sends before its answer to the listen call", async () => {
    // The native side counts the listener, sends the event, and only then does its answer land.
    let emit: (event: string, payload: unknown) => void = () => undefined;
    setTransport({
      async send(cmd, args) {
        if (cmd === SERVICE.listen) emit(String(args.event), ["/early.md"]);
        return { ok: 7 };
      },
      connect(sink) {
        emit = sink;
      },
    });
    const handler = vi.fn();
    await listen("open-file", handler);
    expect(handler).toHaveBeenCalledWith({ event: "open-file", payload: ["/early.md"] });
  });

  it("fails when the shell refuses the listen call, and keeps no handler", async () => {
    let emit: (event: string, payload: unknown) => void = () => undefined;
    setTransport({
      send: async () => ({ err: "service:event.listen is not allowed" }),
      connect(sink) {
        emit = sink;
      },
    });
    const handler = vi.fn();
    await expect(listen("open-file", handler)).rejects.toBe("service:event.listen is not allowed");
    emit("open-file", ["/a.md"]);
    expect(handler).not.toHaveBeenCalled();
  });
});
