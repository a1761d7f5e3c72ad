// A fake bridge transport for tests: records every [command, arguments] and answers from a
// table of replies (a value, or an Error whose message becomes the rejection text; either may
// come as a promise, to hold a command open).
import { setTransport, type Transport } from "../native/bridge";

export type Answer = (cmd: string, args: Record<string, unknown>) => unknown;

export function installFakeTransport(answer: Answer = () => null) {
  const calls: [string, Record<string, unknown>][] = [];
  let sink: (event: string, payload: unknown) => void = () => undefined;
  let nextId = 1;
  const transport: Transport = {
    async send(cmd, args) {
      calls.push([cmd, args]);
      if (cmd === "service:event.listen") return { ok: nextId++ };
      if (cmd === "service:event.unlisten") return { ok: null };
      const value = await answer(cmd, args);
      return value instanceof Error ? { err: value.message } : { ok: value ?? null };
    },
    connect(next) {
      sink = next;
    },
  };
  setTransport(transport);
  return {
    calls,
    commands: () => calls.filter(([cmd]) => !cmd.startsWith("service:")),
    emit: (event: string, payload: unknown = null) => sink(event, payload),
  };
}
