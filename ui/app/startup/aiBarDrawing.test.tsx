import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import type { Editor } from "@tiptap/core";
import { SelectionAiBar } from "../../assistant/SelectionAiBar";
import { AiBarDrawing } from "./aiBarDrawing";

describe("the assistant's bar drawn before the editor exists", () => {
  it("is the page's own bar over a note just opened, to the last attribute", () => {
    const editor = { commands: { focus: () => true } } as unknown as Editor;
    expect(renderToStaticMarkup(<AiBarDrawing />)).toBe(renderToStaticMarkup(<SelectionAiBar editor={editor} />));
  });
});
