// A fake bridge transport for tests: records every [command, arguments] and answers from a
// table of replies (a value, or an Error whose message becomes the rejection text; either may
// come as a promise, to hold a command open).
import { isDeepStrictEqual } from "node:util";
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

// A bridge call waiting for its answer.
export interface PendingCall {
  cmd: string;
  args: Record<string, unknown>;
  reply(value?: unknown): void;
  fail(message: string): void;
}

// A step of an expected command sequence: the command, its arguments (undefined: not
// checked) and its answer (a `Failure` rejects the call with its message).
export class Failure {
  constructor(readonly message: string) {}
}
export type Step = [cmd: string, args: Record<string, unknown> | undefined, answer?: unknown];

// A transport whose command calls wait until the test answers them, one at a time and in
// order, so that a test can look at the page between any two commands. Event subscriptions
// are answered at once, and so are the commands named in `atOnce` (with the given reply).
// `settle` lets the page run (e.g. React's act around a few ticks).
export function installDeferredTransport(settle: () => Promise<void>, atOnce: Record<string, unknown> = {}) {
  const waiting: PendingCall[] = [];
  const calls: [string, Record<string, unknown>][] = [];
  const listening = new Map<number, string>();
  let sink: (event: string, payload: unknown) => void = () => undefined;
  let nextId = 1;
  const transport: Transport = {
    send(cmd, args) {
      if (cmd === "service:event.listen") {
        listening.set(nextId, String(args.event));
        return Promise.resolve({ ok: nextId++ });
      }
      if (cmd === "service:event.unlisten") {
        listening.delete(Number(args.id));
        return Promise.resolve({ ok: null });
      }
      calls.push([cmd, args]);
      if (Object.hasOwn(atOnce, cmd)) return Promise.resolve({ ok: atOnce[cmd] });
      return new Promise((resolve) => {
        waiting.push({
          cmd,
          args,
          reply: (value = null) => resolve({ ok: value }),
          fail: (message) => resolve({ err: message }),
        });
      });
    },
    connect(next) {
      sink = next;
    },
  };
  setTransport(transport);

  async function next(): Promise<PendingCall> {
    for (let round = 0; round < 50; round++) {
      const call = waiting.shift();
      if (call) return call;
      await settle();
    }
    throw new Error(`no further command; calls so far: ${calls.map(([cmd]) => cmd).join(", ")}`);
  }

  // Answers the next calls as the steps say, checking each command and its arguments.
  async function play(steps: Step[]) {
    for (const [index, [cmd, args, answer]] of steps.entries()) {
      const call = await next();
      const seen = `${call.cmd} ${JSON.stringify(call.args)}`;
      if (call.cmd !== cmd) throw new Error(`step ${index}: expected ${cmd}, got ${seen}`);
      if (args !== undefined && !isDeepStrictEqual(call.args, args)) {
        throw new Error(`step ${index}: expected ${cmd} ${JSON.stringify(args)}, got ${seen}`);
      }
      if (answer instanceof Failure) call.fail(answer.message);
      else call.reply(answer);
    }
    await settle();
  }

  // Fails when a command is waiting: the page sent more than the test expected.
  async function idle() {
    await settle();
    await settle();
    if (waiting.length > 0) {
      throw new Error(`unexpected command: ${waiting.map((c) => `${c.cmd} ${JSON.stringify(c.args)}`).join("; ")}`);
    }
  }

  return {
    calls,
    next,
    play,
    idle,
    listening: () => [...listening.values()].sort(),
    emit: (event: string, payload: unknown = null) => sink(event, payload),
  };
}
