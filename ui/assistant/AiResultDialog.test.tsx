import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { AiResultDialog, MAX_PREVIEW_CHARS, previewCutNotice, previewOf } from "./AiResultDialog";

describe("AiResultDialog", () => {
  it.each<[string, string, string]>([
    ["a short answer whole", "好的", "好的"],
    ["an answer of exactly the limit whole", "a".repeat(MAX_PREVIEW_CHARS), "a".repeat(MAX_PREVIEW_CHARS)],
    ["a long answer cut at the limit", "a".repeat(MAX_PREVIEW_CHARS + 5), "a".repeat(MAX_PREVIEW_CHARS)],
    [
      "a long answer without half a character",
      "a".repeat(MAX_PREVIEW_CHARS - 1) + "😀" + "b",
      "a".repeat(MAX_PREVIEW_CHARS - 1),
    ],
  ])("previews %s", (_label, content, preview) => {
    expect(previewOf(content)).toBe(preview);
  });

  it("shows a 30 MB answer's beginning with a notice, and applies all of it", async () => {
    const content = "长".repeat(30 * 1024 * 1024);
    const onPrimary = vi.fn();
    render(
      <AiResultDialog open title="AI 润色结果" content={content} model="m" onClose={() => {}} onPrimary={onPrimary} />,
    );
    const preview = screen.getByRole("textbox", { name: "结果" }) as HTMLTextAreaElement;
    expect(preview.value).toHaveLength(MAX_PREVIEW_CHARS);
    expect(screen.getByText(previewCutNotice(content.length))).toBeInTheDocument();
    expect(previewCutNotice(31457280)).toBe(
      "结果过长（31457280 个字符），此处只显示前 100000 个字符，应用时使用完整结果",
    );
    await userEvent.click(screen.getByRole("button", { name: "应用到笔记" }));
    expect(onPrimary).toHaveBeenCalledTimes(1);
  });

  it("shows a short answer whole without a notice", () => {
    render(<AiResultDialog open title="AI 润色结果" content="好的" model="m" onClose={() => {}} />);
    expect((screen.getByRole("textbox", { name: "结果" }) as HTMLTextAreaElement).value).toBe("好的");
    expect(screen.queryByText(/结果过长/)).toBeNull();
  });
});
