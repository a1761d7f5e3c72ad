import type { AnyExtension } from "@tiptap/core";
import { StarterKit } from "@tiptap/starter-kit";
import { windowed } from "../longNote/blockWindow";
import {
  codeMark,
  leadingParagraphs,
  writeBulletList,
  writeHardBreak,
  writeHeading,
  writeListItem,
  writeOrderedList,
  writeParagraph,
  writeText,
} from "../markdown/markdownSerializers";
import { codeAmongMarks } from "../markdown/noteSchema";
import { withWriter } from "./withWriter";

// Node writers of the note format for the starter kit's members (keyed by extension name).
const starterKitWriters: Record<string, unknown> = {
  text: writeText,
  hardBreak: writeHardBreak,
  paragraph: writeParagraph,
  heading: writeHeading,
  bulletList: writeBulletList,
  orderedList: writeOrderedList,
  listItem: writeListItem,
  code: codeMark,
};

const starterKitReaders: Record<string, unknown> = {
  listItem: { updateDOM: leadingParagraphs },
};

// The starter kit's blocks that can stand at the top of a note (see longNote/blockWindow.ts).
const TOP_LEVEL_BLOCKS = new Set(["paragraph", "heading", "blockquote", "bulletList", "orderedList", "horizontalRule"]);

export const NoteStarterKit = StarterKit.extend({
  addExtensions() {
    const members = (this.parent?.() ?? []) as AnyExtension[];
    return members.map((member) => {
      const written =
        member.name in starterKitWriters
          ? withWriter(member, starterKitWriters[member.name], starterKitReaders[member.name])
          : member;
      if (member.name === "code") return codeAmongMarks(written);
      return TOP_LEVEL_BLOCKS.has(member.name) ? windowed(written) : written;
    });
  },
});
