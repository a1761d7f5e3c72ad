// The configuration's record: changes applied one after another, each to the latest record.
import { saveConfig } from "../../native/vaultCommands";
import type { AppConfig } from "../../native/types";
import type { ControllerCells } from "../state";

export const EMPTY_CONFIG: AppConfig = { vault_path: null, last_opened_file: null, recent_files: [] };

export type UpdateConfig = (change: (cfg: AppConfig) => AppConfig, fallback: AppConfig) => Promise<AppConfig>;

export function createConfigRecord(c: ControllerCells): UpdateConfig {
  let configChain: Promise<unknown> = Promise.resolve();

  // The next configuration from the latest one, saved, then recorded: two notes opened in
  // quick succession each add themselves to the record the other one left.
  return function updateConfig(change, fallback) {
    const run = configChain.then(async () => {
      const next = change(c.config.ref.current ?? fallback);
      await saveConfig(next);
      c.config.set(next);
      return next;
    });
    configChain = run.catch(() => undefined);
    return run;
  };
}
