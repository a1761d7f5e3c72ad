// The "/" menu's items that ask the assistant: one per action, and the custom instruction.
import { slashItem, type SlashCommandItem } from "../editor/slash/slashCommands";
import { aiActions, CUSTOM_ACTION } from "./aiActions";
import { assistRequests } from "./assistRequests";

function assistantItem(action: string, title: string, description: string, keywords: string[]): SlashCommandItem {
  return slashItem(title, "AI", description, keywords, (editor, range) => {
    editor.chain().focus().deleteRange(range).run();
    assistRequests.trigger({ action, source: "slash" });
  });
}

export function assistantSlashItems(): SlashCommandItem[] {
  return [
    ...aiActions.map((action) =>
      assistantItem(action.id, `AI ${action.label}`, action.description, ["ai", action.id, action.label, "助手"]),
    ),
    assistantItem(CUSTOM_ACTION, "AI 自定义", "按指令处理笔记或选区", ["ai", "custom", "自定义", "助手"]),
  ];
}
