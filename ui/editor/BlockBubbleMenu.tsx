import { posToDOMRect, type Editor } from "@tiptap/core";
import type { EditorView } from "@tiptap/pm/view";
import { useEditorState } from "@tiptap/react";
import { BubbleMenu } from "@tiptap/react/menus";
import { useState, type MouseEvent } from "react";
import {
  blockMenuLabel,
  canConvertBlock,
  convertCurrentBlock,
  deleteCurrentBlock,
  shouldShowBlockMenu,
} from "./blockCommands";

const menuOptions = { placement: "top" as const, offset: 8, flip: true };

// The menu is placed again whenever the pane scrolls, as it does after a change to keep the
// caret in view: a place computed just before that scroll would leave the menu off its line.
// The pane is known once the editor has joined the page, which is before the menu registers.
function optionsFor(editor: Editor) {
  return {
    ...menuOptions,
    get scrollTarget(): HTMLElement | Window {
      return editor.view.dom.closest<HTMLElement>(".tiptap-editor") ?? window;
    },
  };
}

// The menu's options stay the same objects from one render to the next: the menu hands new
// ones to the editor as a change of its own, which writes the editor's selection to the page
// and so takes back a caret the page has just moved (a key such as End, before the editor
// has read it).
function showsMenu({ editor, view, element }: { editor: Editor; view: EditorView; element: HTMLElement }): boolean {
  return (
    editor.isEditable && (view.hasFocus() || element.contains(document.activeElement)) && shouldShowBlockMenu(editor)
  );
}

// Inside a code block or a quote the menu floats 8 px above the block's first line, not above
// the caret's line: placed over the line above the caret it would cover the block's own text.
// On the first line that is the selection's place. Where there is no room above (the block's
// top scrolled away), it goes below the selection, as before.
function blockReference(editor: Editor) {
  const { view, state } = editor;
  const { selection } = state;
  const { $from } = selection;
  for (let depth = $from.depth; depth > 0; depth--) {
    const name = $from.node(depth).type.name;
    if (name !== "codeBlock" && name !== "blockquote") continue;
    // The start of the block's first line: inside its first paragraph for a quote.
    const first = view.coordsAtPos($from.start(depth) + (name === "blockquote" ? 1 : 0), 1);
    const caret = posToDOMRect(view, selection.from, selection.to);
    const top = Math.min(first.top, caret.top);
    const rect = new DOMRect(caret.left, top, caret.width, caret.bottom - top);
    return { getBoundingClientRect: () => rect, getClientRects: () => [rect] };
  }
  return null;
}

// Menu buttons act on mouse-down without taking the focus, so the selection stays.
function onPress(action: () => void) {
  return (event: MouseEvent) => {
    event.preventDefault();
    event.stopPropagation();
    action();
  };
}

/** The menu of the code block, quote, rule or image under the cursor. */
export function BlockBubbleMenu({ editor }: { editor: Editor }) {
  const [options] = useState(() => optionsFor(editor));
  const [reference] = useState(() => () => blockReference(editor));
  // Only the label and the convert button depend on the selection; typing elsewhere
  // does not re-render the menu.
  const { label, convertible } = useEditorState({
    editor,
    selector: ({ editor: current }) => ({
      label: blockMenuLabel(current),
      convertible: canConvertBlock(current),
    }),
  });

  return (
    <BubbleMenu
      editor={editor}
      pluginKey="blockBubbleMenu"
      className="block-bubble-menu"
      updateDelay={0}
      resizeDelay={0}
      options={options}
      getReferencedVirtualElement={reference}
      shouldShow={showsMenu}
    >
      <span className="block-bubble-label">{label}</span>
      {convertible && (
        <button type="button" className="block-bubble-btn" onMouseDown={onPress(() => convertCurrentBlock(editor))}>
          转为正文
        </button>
      )}
      <button type="button" className="block-bubble-btn danger" onMouseDown={onPress(() => deleteCurrentBlock(editor))}>
        删除块
      </button>
    </BubbleMenu>
  );
}
