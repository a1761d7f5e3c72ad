import { Extension, type Editor, type Range } from "@tiptap/core";
import { PluginKey } from "@tiptap/pm/state";
import { createElement, createRef } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import Suggestion, { exitSuggestion, type SuggestionProps } from "@tiptap/suggestion";
import tippy, { type Instance } from "tippy.js";
import { editorSlashItems, filterSlashCommands, type SlashCommandItem } from "./slashCommands";
import { SlashMenuList, type SlashMenuListHandle, type SlashMenuListProps } from "./SlashMenuList";
import "./slashMenu.css";

export const slashCommandPluginKey = new PluginKey("slashCommand");

type MenuProps = SuggestionProps<SlashCommandItem, SlashCommandItem>;

function renderMenu() {
  let element: HTMLElement | null = null;
  let root: ReturnType<typeof createRoot> | null = null;
  let popup: Instance | null = null;
  const list = createRef<SlashMenuListHandle>();
  const renderList = (props: MenuProps) => {
    const listProps: SlashMenuListProps = { items: props.items, command: props.command };
    // At once, so that the next key already finds the list's key handler.
    flushSync(() => root?.render(createElement(SlashMenuList, { ...listProps, ref: list })));
  };
  const reference = (props: MenuProps) => () => props.clientRect?.() ?? new DOMRect();
  return {
    onStart(props: MenuProps) {
      element = document.createElement("div");
      root = createRoot(element);
      renderList(props);
      if (!props.clientRect) return;
      popup = tippy(document.body, {
        getReferenceClientRect: reference(props),
        appendTo: () => document.body,
        content: element,
        showOnCreate: true,
        interactive: true,
        trigger: "manual",
        placement: "bottom-start",
        theme: "slash-menu",
        // A click outside the menu and the editor closes it for this "/".
        onClickOutside: (_instance, event) => {
          if (!props.editor.view.dom.contains(event.target as Node))
            exitSuggestion(props.editor.view, slashCommandPluginKey);
        },
      });
    },
    onUpdate(props: MenuProps) {
      renderList(props);
      popup?.setProps({ getReferenceClientRect: reference(props) });
    },
    onKeyDown({ event }: { event: KeyboardEvent }) {
      if (event.key === "Escape") {
        popup?.hide();
        return true;
      }
      return list.current?.onKeyDown(event) ?? false;
    },
    onExit() {
      popup?.destroy();
      popup = null;
      // The list may be running its own click handler right now: unmount after it.
      const done = root;
      root = null;
      element = null;
      setTimeout(() => done?.unmount(), 0);
    },
  };
}

export interface SlashCommandOptions {
  /** The menu's items, a fresh list on every call, in menu order (the page adds its own). */
  items: () => SlashCommandItem[];
}

/** The "/" menu of formatting and insertion commands. */
export const SlashCommand = Extension.create<SlashCommandOptions>({
  name: "slashCommand",
  addOptions() {
    return { items: () => editorSlashItems() };
  },
  addProseMirrorPlugins() {
    const { items } = this.options;
    return [
      Suggestion<SlashCommandItem, SlashCommandItem>({
        editor: this.editor,
        pluginKey: slashCommandPluginKey,
        char: "/",
        command: ({ editor, range, props }: { editor: Editor; range: Range; props: SlashCommandItem }) =>
          props.command({ editor, range }),
        items: ({ query }) => filterSlashCommands(query, items()),
        // Not inside code: "a / b" is common in code and diagram sources.
        allow: ({ state, range }) => {
          const $from = state.doc.resolve(range.from);
          return state.selection.empty && !$from.parent.type.spec.code;
        },
        render: renderMenu,
      }),
    ];
  },
});
