// The sidebar alone on a page, with a generated vault of 20,000 notes in 1,000 folders; the
// first folder holds 1,000 notes. Each step reports the time until the next frame is painted.
import { flushSync } from "react-dom";
import { createRoot, type Root } from "react-dom/client";
import "../../ui/layout/tokens.css";
import "../../ui/layout/base.css";
import "../../ui/layout/layout.css";
import "../../ui/layout/dialogs.css";
import { Sidebar } from "../../ui/sidebar/Sidebar";
import { reconcileOrder } from "../../ui/sidebar/order";
import { buildVaultTree } from "../../ui/sidebar/tree";
import type { VaultFileEntry, VaultOrderMap } from "../../ui/sidebar/types";

const VAULT = "/home/user/Documents/Scrivlet";
const BIG = "000 大分类";

function listing() {
  const files: VaultFileEntry[] = [];
  const folders: string[] = [BIG];
  const add = (relative: string) => files.push({ path: `${VAULT}/${relative}`, relative });
  for (let i = 0; i < 1000; i++) add(`${BIG}/笔记 ${i}.md`);
  for (let f = 1; f < 1000; f++) {
    const folder = `分类 ${String(f).padStart(3, "0")}`;
    folders.push(folder);
    for (let i = 0; i < 19; i++) add(`${folder}/note ${i}.md`);
  }
  for (let i = 0; i < 19; i++) add(`root ${i}.md`);
  files.sort((a, b) => (a.relative < b.relative ? -1 : a.relative > b.relative ? 1 : 0));
  // Through JSON, as the bridge hands the listing over (flat strings, not built-up ones).
  return JSON.parse(JSON.stringify({ files, folders })) as { files: VaultFileEntry[]; folders: string[] };
}

const painted = () => new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
const noop = () => undefined;
let root: Root | null = null;

let lastBuild = 0;
let savedOrder: VaultOrderMap | undefined;

// The whole road from the listing to the painted tree; `lastBuild` keeps the share of
// building the tree model (the controller's part) in it. The first call has no order file
// (a vault opened for the first time); later calls use the order the first one reconciled,
// as every later start does.
// The previous round's garbage is collected first (when the browser exposes `gc`), so each
// round starts from a heap like a freshly opened window's.
const collect = () => (window as { gc?: () => void }).gc?.();

async function show(): Promise<number> {
  root?.unmount();
  collect();
  const { files, folders } = listing();
  const host = document.getElementById("root")!;
  host.style.cssText = "width:260px;height:100vh;display:flex;flex-direction:column";
  root = createRoot(host);
  const start = performance.now();
  const tree = buildVaultTree(files, folders, savedOrder);
  lastBuild = performance.now() - start;
  savedOrder ??= reconcileOrder({}, tree);
  flushSync(() =>
    root!.render(
      <Sidebar
        vaultName="Scrivlet"
        fileTree={tree}
        activePath={files[0].path}
        isDirty={false}
        isLoading={false}
        isSaving={false}
        error={null}
        onSelectFile={noop}
        onCreateNote={noop}
        onCreateFolder={noop}
        onCreateInFolder={noop}
        onCreateSubfolder={noop}
        onMoveFile={noop}
        onMoveFiles={noop}
        onTreeDrop={noop}
        onDeleteFiles={noop}
        onRenameFile={noop}
        onChangeVault={noop}
        onSave={noop}
        onImportStructured={noop}
      />,
    ),
  );
  await painted();
  return performance.now() - start;
}

async function scrollTo(fraction: number): Promise<number> {
  const container = document.querySelector<HTMLElement>(".file-tree-scroll")!;
  const start = performance.now();
  const scrolled = new Promise<void>((resolve) => container.addEventListener("scroll", () => resolve(), { once: true }));
  container.scrollTop = Math.floor((container.scrollHeight - container.clientHeight) * fraction);
  await scrolled;
  await painted();
  return performance.now() - start;
}

async function toggleBig(): Promise<number> {
  const container = document.querySelector<HTMLElement>(".file-tree-scroll")!;
  container.scrollTop = 0;
  await painted();
  const chevron = document.querySelector<HTMLElement>(`[data-tree-relative="${BIG}"] .file-tree-chevron`)!;
  const start = performance.now();
  chevron.click();
  await painted();
  return performance.now() - start;
}

declare global {
  interface Window {
    sidebarBench: {
      show: typeof show;
      lastBuild: () => number;
      scrollTo: typeof scrollTo;
      toggleBig: typeof toggleBig;
      rows: () => number;
    };
  }
}

window.sidebarBench = {
  show,
  lastBuild: () => lastBuild,
  scrollTo,
  toggleBig,
  rows: () => Number.parseInt(document.querySelector<HTMLElement>(".file-tree-root")!.style.height, 10) / 32,
};
