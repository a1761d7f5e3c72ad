import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { ImportOrganizeDialog } from "./ImportOrganizeDialog";

function show(aiAvailable: boolean, fileName?: string) {
  const onClose = vi.fn();
  const onChoose = vi.fn();
  render(
    <ImportOrganizeDialog open aiAvailable={aiAvailable} fileName={fileName} onClose={onClose} onChoose={onChoose} />,
  );
  return { onClose, onChoose };
}

describe("ImportOrganizeDialog", () => {
  it.each<[string | undefined, string]>([
    ["报告", "即将处理「报告」，请选择整理方式："],
    [undefined, "支持 txt、Word、CSV、Excel 等文件，整理后会在笔记库中新建 Markdown 笔记。"],
  ])("names the dropped file %j", (fileName, hint) => {
    show(true, fileName);
    expect(screen.getByRole("dialog", { name: "整理并导入为笔记" })).toHaveTextContent(hint);
  });

  it.each<[string, "rules" | "ai"]>([
    ["规则整理", "rules"],
    ["AI 智能整理", "ai"],
  ])("%s chooses %s, then closes", async (label, mode) => {
    const { onClose, onChoose } = show(true);
    await userEvent.click(screen.getByRole("button", { name: new RegExp(label) }));
    expect(onChoose).toHaveBeenCalledWith(mode);
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(onChoose.mock.invocationCallOrder[0]).toBeLessThan(onClose.mock.invocationCallOrder[0]);
  });

  it("without the assistant the AI choice is disabled and says why", async () => {
    const { onChoose } = show(false);
    const ai = screen.getByRole("button", { name: /AI 智能整理/ });
    expect(ai).toBeDisabled();
    expect(ai).toHaveTextContent("请先在设置中启用 AI 并配置 API Key");
    await userEvent.click(ai);
    expect(onChoose).not.toHaveBeenCalled();
  });

  it.each<[string, () => Promise<void>]>([
    ["取消", () => userEvent.click(screen.getByRole("button", { name: "取消" }))],
    ["the backdrop", () => userEvent.click(document.querySelector(".modal-overlay")!)],
  ])("%s closes without a choice", async (_label, close) => {
    const { onClose, onChoose } = show(true);
    await close();
    expect(onClose).toHaveBeenCalled();
    expect(onChoose).not.toHaveBeenCalled();
  });
});
