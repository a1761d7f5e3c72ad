import type { Editor } from "@tiptap/core";
import type { Transaction } from "@tiptap/pm/state";
import { TableMap } from "@tiptap/pm/tables";
import { afterEach, describe, expect, it } from "vitest";
import { generator } from "./markdown/fixtures/generatedDocuments";
import { changesTouchTable } from "./tableFixing";
import { createTestEditor, destroyTestEditor, positionOf } from "./testing/editorHelpers";

const NOTE = "前一段\n\n| 名称 | 数量 |\n| --- | --- |\n| 苹果 | 3 |\n\n后一段\n\n最后一段";

let editor: Editor;
afterEach(() => destroyTestEditor(editor));

const tableOf = (doc: Editor["state"]["doc"]) => {
  let found: { node: typeof doc; pos: number } | null = null;
  doc.descendants((node, pos) => {
    if (!found && node.type.name === "table") found = { node, pos };
    return !found;
  });
  return found!;
};

// Whether a table of `after` is not one of `before`'s: what the plugin would look at.
function aTableChanged(before: Editor["state"]["doc"], after: Editor["state"]["doc"]): boolean {
  const old = new Set<unknown>();
  before.descendants((node) => void old.add(node));
  let changed = false;
  after.descendants((node) => {
    if (node.type.name === "table" && !old.has(node)) changed = true;
    return !changed;
  });
  return changed;
}

describe("mending tables only where the changes are", () => {
  const cases: { name: string; change: (tr: Transaction) => void; touches: boolean }[] = [
    {
      name: "typing in a paragraph away from the table",
      change: (tr) => tr.insertText("字", positionOf(editor, "最后一段")),
      touches: false,
    },
    { name: "typing in a cell", change: (tr) => tr.insertText("字", positionOf(editor, "苹果", 1)), touches: true },
    {
      name: "a block put right after the table",
      change: (tr) => {
        const { node, pos } = tableOf(tr.doc);
        tr.insert(pos + node.nodeSize, editor.schema.nodes.paragraph.create(null, editor.schema.text("新")));
      },
      touches: true,
    },
    {
      name: "a row added",
      change: (tr) => {
        const { node, pos } = tableOf(tr.doc);
        tr.insert(
          pos + node.nodeSize - 1,
          node.child(node.childCount - 1).copy(node.child(node.childCount - 1).content),
        );
      },
      touches: true,
    },
    {
      name: "a far change after one in a cell",
      change: (tr) => tr.insertText("字", positionOf(editor, "苹果", 1)).insertText("字", tr.doc.content.size - 2),
      touches: true,
    },
    {
      // Nothing is left to mend.
      name: "the table removed",
      change: (tr) => {
        const { node, pos } = tableOf(tr.doc);
        tr.delete(pos, pos + node.nodeSize);
      },
      touches: false,
    },
  ];
  it.each(cases)("$name", ({ change, touches }) => {
    editor = createTestEditor(NOTE);
    const tr = editor.state.tr;
    change(tr);
    expect(changesTouchTable([tr], tr.doc)).toBe(touches);
    // Never blind to a table the plugin would have looked at.
    if (aTableChanged(editor.state.doc, tr.doc)) expect(touches).toBe(true);
  });

  it("follows a change through later transactions", () => {
    editor = createTestEditor(NOTE);
    const inCell = editor.state.tr.insertText("字字", positionOf(editor, "苹果", 1));
    const before = editor.state.apply(inCell);
    const shift = before.tr.insert(0, editor.schema.nodes.paragraph.create(null, editor.schema.text("新")));
    expect(changesTouchTable([inCell, shift], shift.doc)).toBe(true);
    expect(changesTouchTable([shift], shift.doc)).toBe(false);
  });

  it("a row left a cell short by a change is still mended", () => {
    editor = createTestEditor(NOTE);
    const { node, pos } = tableOf(editor.state.doc);
    // The last row's last cell goes: the row is a cell short.
    const row = node.child(node.childCount - 1);
    const rowStart = pos + 1 + node.content.size - row.nodeSize;
    const cell = row.child(row.childCount - 1);
    const cellStart = rowStart + 1 + row.content.size - cell.nodeSize;
    editor.view.dispatch(editor.state.tr.delete(cellStart, cellStart + cell.nodeSize));
    const mended = tableOf(editor.state.doc).node;
    expect(TableMap.get(mended).problems ?? null).toBeNull();
    expect(mended.child(mended.childCount - 1).childCount).toBe(2);
  });
});

describe("never blind to a changed table", () => {
  it("random changes to random documents", () => {
    const makeDoc = generator(20261218);
    let seed = 7;
    const random = (n: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % n;
    };
    editor = createTestEditor("");
    const missed: string[] = [];
    for (let i = 0; i < 300; i++) {
      editor.commands.setContent(makeDoc());
      const { doc } = editor.state;
      const tr = editor.state.tr;
      try {
        const from = random(doc.content.size + 1);
        if (random(2)) tr.insertText("字", from);
        else tr.delete(from, Math.min(doc.content.size, from + random(12)));
      } catch {
        continue;
      }
      if (aTableChanged(doc, tr.doc) && !changesTouchTable([tr], tr.doc))
        missed.push(JSON.stringify(tr.steps[0]?.toJSON()));
    }
    expect(missed.slice(0, 3)).toEqual([]);
    // Hundreds of random documents: seconds of work, more on a busy machine.
  }, 60_000);
});
