// The vault's folders watched while a vault is open: notes and categories other programs
// create, remove or rename show in the tree as the listing finds them.
import { useEffect, useRef } from "react";
import { VAULT_TREE_CHANGED_EVENT } from "../native/events";
import { watchVault } from "../native/vaultCommands";
import { useNativeEvent } from "./useNativeEvent";

// One listing at a time; reports that arrive while one runs make one more afterwards, so the
// tree ends as the disk is, however many came.
export function createTreeFollower(refresh: () => Promise<unknown>) {
  let running: Promise<void> | null = null;
  let again = false;
  return function follow(): Promise<void> {
    again = true;
    if (running) return running;
    running = (async () => {
      try {
        while (again) {
          again = false;
          await refresh().catch(() => undefined);
        }
      } finally {
        running = null;
      }
    })();
    return running;
  };
}

// While an operation of the user's runs (`busy`), a report waits for its end: its listing and
// its order are not raced by one of ours.
export function useVaultTreeEvents(
  vaultPath: string,
  busy: boolean,
  refresh: (vault: string) => Promise<unknown>,
): void {
  const latest = useRef({ vaultPath, refresh, busy });
  latest.current = { vaultPath, refresh, busy };
  const follower = useRef<(() => Promise<void>) | null>(null);
  follower.current ??= createTreeFollower(() => latest.current.refresh(latest.current.vaultPath));
  const pending = useRef(false);

  useEffect(() => {
    if (busy || !pending.current) return;
    pending.current = false;
    void follower.current?.();
  }, [busy]);

  useEffect(() => {
    if (!vaultPath) return;
    void watchVault(vaultPath).catch(() => undefined);
    return () => {
      void watchVault(null).catch(() => undefined);
    };
  }, [vaultPath]);

  // Reports of a vault switched away from are dropped.
  useNativeEvent<{ vaultPath?: unknown }>(VAULT_TREE_CHANGED_EVENT, vaultPath !== "", (payload) => {
    if (payload?.vaultPath !== latest.current.vaultPath) return;
    if (latest.current.busy) pending.current = true;
    else void follower.current?.();
  });
}
