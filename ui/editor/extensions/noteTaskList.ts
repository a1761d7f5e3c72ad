import { TaskList } from "@tiptap/extension-list";
import { writeTaskList } from "../markdown/markdownSerializers";

export const NoteTaskList = TaskList.extend({
  addAttributes() {
    return {
      ...this.parent?.(),
      tight: {
        default: true,
        parseHTML: (element: HTMLElement) =>
          element.getAttribute("data-tight") === "true" || !element.querySelector("p"),
        renderHTML: (attributes: Record<string, unknown>) => ({
          class: attributes.tight ? "tight" : null,
          "data-tight": attributes.tight ? "true" : null,
        }),
      },
    };
  },
  addStorage() {
    return {
      markdown: {
        serialize: writeTaskList,
        parse: {
          // The task-list reader is installed once with the other reading rules.
          updateDOM(element: HTMLElement) {
            element.querySelectorAll(".contains-task-list").forEach((list) => {
              list.setAttribute("data-type", "taskList");
            });
          },
        },
      },
    };
  },
});
