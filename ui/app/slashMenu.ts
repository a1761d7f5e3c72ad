// The "/" menu of the note editor as the page offers it: the editor's own items, with those of
// the import's tidying and of the assistant.
import { assistantSlashItems } from "../assistant/assistantSlashItems";
import type { SlashCommandItem } from "../editor/slash/slashCommands";
import { tidySlashItem } from "../import/tidySlashItem";
import { editorSlashItems } from "../editor/slash/slashCommands";

/** The menu's items, a fresh list on every call, in menu order. */
export function buildSlashCommands(): SlashCommandItem[] {
  return [...editorSlashItems([tidySlashItem()]), ...assistantSlashItems()];
}
