// What the start-up reads before it can show the vault and its note. The reads are asked for
// as soon as each one's input is known, several at once, and may start before the page's first
// render: the native side answers while React builds the shell. Nothing here changes the
// page; the controller applies the answers step by step (runStartup.ts).
import type { AppConfig, VaultListing, VaultOrderMap } from "../../native/types";
import {
  ensureDefaultVault,
  listVaultFiles,
  loadConfig,
  loadVaultOrder,
  readNote,
  resolveVaultPath,
  takeOpenedFiles,
} from "../../native/vaultCommands";
import { failedNote } from "./openingGuard";

export interface StartupReads {
  config: Promise<AppConfig>;
  // The configured vault, or the default one (created when missing).
  vault: Promise<string>;
  // The first file handed over at launch; it is opened instead of the last note.
  launchFile: Promise<string | null>;
  resolvedVault: Promise<string>;
  listing: Promise<{ listing: VaultListing; order: VaultOrderMap }>;
  // The last opened note's text (or why it could not be read), read while the vault is
  // listed; null when there is no last note or a launch file is opened instead.
  lastNote: Promise<{ path: string; text: string; version?: string } | { path: string; failure: unknown } | null>;
  // A note whose showing brought the page down: the start-up does not open it by itself.
  failedNote?: string | null;
}

const firstPath = (opened: string[]) => (typeof opened[0] === "string" && opened[0] !== "" ? opened[0] : null);

function listingOf(vault: string) {
  return Promise.all([listVaultFiles(vault), loadVaultOrder(vault)]).then(([listing, order]) => ({
    listing,
    order,
  }));
}

// Three rounds at most, each of requests sent together: the configuration and the launch
// files; then the vault's real path, its listing and order under the path as configured
// (nearly always the real one; asked again under the real path when not) and the last note.
export function startStartupReads(): StartupReads {
  const failed = failedNote();
  const config = loadConfig();
  const launchFile = takeOpenedFiles().then(firstPath);
  const vault = config.then((cfg) => cfg.vault_path || ensureDefaultVault());
  const resolvedVault = vault.then(resolveVaultPath);
  const guessed = vault.then(listingOf);
  const listing = Promise.all([vault, resolvedVault]).then(([path, resolved]) =>
    resolved === path ? guessed : listingOf(resolved),
  );
  const lastNote = Promise.all([config, vault, launchFile]).then(
    ([cfg, vaultPath, launch]) => {
      const last = cfg.last_opened_file;
      if (launch !== null || !last || last === failed) return null;
      return readNote(last, vaultPath).then(
        ({ content, version }) => ({ path: last, text: content, version }),
        (failure: unknown) => ({ path: last, failure }),
      );
    },
    () => null,
  );
  const reads = { config, vault, launchFile, resolvedVault, listing, lastNote };
  // The controller awaits them in order and stops at the first failure; the later ones then
  // fail too and are not looked at.
  for (const read of [...Object.values(reads), guessed]) read.catch(() => undefined);
  return { ...reads, failedNote: failed };
}
