import type { Node as PMNode } from "@tiptap/pm/model";
import { Plugin, type EditorState, type Transaction } from "@tiptap/pm/state";
import { tableEditingKey } from "@tiptap/pm/tables";

// After every change the table plugin mends the tables it may have broken (a pasted table
// missing a cell, say). It finds them by comparing the whole document with the one before,
// block by block, which on a long note is a walk over thousands of blocks at every key. The
// changes' own ranges tell whether any table was touched; when none was, the plugin is shown
// the document unchanged and has nothing to mend. Anything next to a change counts as
// touched, so in doubt the plugin looks as before.

function tableBetween(doc: PMNode, from: number, to: number): boolean {
  let found = false;
  doc.nodesBetween(from, to, (node) => {
    if (found) return false;
    if (node.type.spec.tableRole === "table") found = true;
    return !found && !node.isTextblock;
  });
  return found;
}

/** Whether the changes of `trs` touch a table of `doc`, the document they end in, or lie next to one. */
export function changesTouchTable(trs: readonly Transaction[], doc: PMNode): boolean {
  const size = doc.content.size;
  for (let t = 0; t < trs.length; t++) {
    const { maps } = trs[t].mapping;
    for (let m = 0; m < maps.length; m++) {
      let touched = false;
      maps[m].forEach((_oldStart, _oldEnd, start, end) => {
        if (touched) return;
        let from = start;
        let to = end;
        for (let k = m + 1; k < maps.length; k++) {
          from = maps[k].map(from, -1);
          to = maps[k].map(to, 1);
        }
        for (let u = t + 1; u < trs.length; u++) {
          from = trs[u].mapping.map(from, -1);
          to = trs[u].mapping.map(to, 1);
        }
        touched = tableBetween(doc, Math.max(0, from - 1), Math.min(size, to + 1));
      });
      if (touched) return true;
    }
  }
  return false;
}

/** The table plugin with its mending looking only where the changes are; other plugins as they are. */
export function mendingOnlyTouchedTables(plugin: Plugin): Plugin {
  const append = plugin.spec.appendTransaction;
  if (plugin.spec.key !== tableEditingKey || !append) return plugin;
  return new Plugin({
    ...plugin.spec,
    appendTransaction(trs, oldState, state) {
      const untouched = oldState.doc !== state.doc && !changesTouchTable(trs, state.doc);
      // The plugin reads only the document of the state before.
      const before = untouched ? ({ doc: state.doc } as EditorState) : oldState;
      return append.call(this, trs, before, state);
    },
  });
}
