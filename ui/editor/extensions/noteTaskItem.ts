import { TaskItem } from "@tiptap/extension-list";

export const NoteTaskItem = TaskItem.extend({
  parseHTML() {
    return [
      {
        tag: 'li[data-type="taskItem"]',
        priority: 51,
        // The item's own content wrapper is a direct child div; a formula block (also a
        // div) further down must not be taken for it, or the item's text would be lost.
        contentElement: (element: HTMLElement): HTMLElement =>
          ([...element.children].find((child) => child.tagName === "DIV" && !child.hasAttribute("data-type")) as
            HTMLElement | undefined) ?? element,
      },
    ];
  },
});
