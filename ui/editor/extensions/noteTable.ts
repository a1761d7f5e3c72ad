import { Table } from "@tiptap/extension-table";
import type { Plugin } from "@tiptap/pm/state";
import { mendingOnlyTouchedTables } from "../tableFixing";

export const NoteTable = Table.extend({
  addProseMirrorPlugins() {
    return ((this.parent?.() ?? []) as Plugin[]).map(mendingOnlyTouchedTables);
  },
});
