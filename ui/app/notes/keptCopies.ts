// Text other programs wrote, kept by the native side as copies beside the open note: the tree
// shows the copies, a notice says where they are.
import { lastSegmentOf } from "../paths";
import type { ControllerCells } from "../state";
import type { VaultTree } from "./vaultTree";

export type KeptCopies = ReturnType<typeof createKeptCopies>;

export function createKeptCopies(c: ControllerCells, needs: { refreshVaultTree: VaultTree["refreshVaultTree"] }) {
  async function told(copies: string[], notice: (names: string) => string) {
    if (copies.length === 0) return;
    if (c.vaultPath.ref.current) await needs.refreshVaultTree(c.vaultPath.ref.current).catch(() => undefined);
    const names = copies.map((copy) => `「${lastSegmentOf(copy)}」`).join("、");
    c.banner.set({ kind: "success", message: notice(names) });
  }

  return {
    // A save found another program's text written meanwhile.
    duringSave: (copies: string[]) => told(copies, (names) => `保存时其他程序也改了这篇笔记；它的版本已另存为${names}`),
    // An imported note changed on both sides took its source's text.
    bothSides: (copies: string[]) =>
      told(copies, (names) => `源文件和这篇笔记都被其他程序改过：已载入源文件的内容，笔记原来的内容已另存为${names}`),
  };
}
