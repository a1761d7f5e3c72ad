import { fireEvent, render } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { DiskChangeDialog, type DiskChangeKind } from "./DiskChangeDialog";

// The question opens by itself while the user types in the editor: the focus must leave the
// editor (keys would go on changing the text behind the dialog, and Tab would indent it), land
// where Tab reaches the choices next, and not on a choice that a typed Enter would pick.
describe("DiskChangeDialog and the keyboard", () => {
  it.each<[DiskChangeKind, string]>([
    ["changed", "采用文件中的内容"],
    ["missing", "暂不保存"],
    ["vaultMissing", "知道了"],
  ])("%s: opened while the editor has the focus, it takes the focus before its first choice", (kind, first) => {
    const handlers = {
      onKeepMine: vi.fn(),
      onTakeFile: vi.fn(),
      onWriteBack: vi.fn(),
      onSaveCopy: vi.fn(),
      onClose: vi.fn(),
    };
    const editor = document.createElement("div");
    editor.contentEditable = "true";
    editor.tabIndex = 0;
    document.body.append(editor);
    editor.focus();
    const props = { noteName: "周记.md", vaultName: "Scrivlet", ...handlers };
    const { rerender } = render(<DiskChangeDialog kind={null} {...props} />);
    expect(document.activeElement).toBe(editor);

    rerender(<DiskChangeDialog kind={kind} {...props} />);
    const panel = document.querySelector('[role="dialog"]')!;
    const focused = document.activeElement as HTMLElement;
    expect(panel.contains(focused)).toBe(true);
    expect(focused.tagName).not.toBe("BUTTON");
    const reachable = [...panel.querySelectorAll<HTMLElement>("button, [tabindex]")].filter(
      (element) => element.tabIndex >= 0,
    );
    const following = reachable.find(
      (element) => focused.compareDocumentPosition(element) & Node.DOCUMENT_POSITION_FOLLOWING,
    );
    expect(following?.textContent).toBe(first);

    fireEvent.keyDown(focused, { key: "Enter" });
    expect(handlers.onKeepMine).not.toHaveBeenCalled();
    expect(handlers.onTakeFile).not.toHaveBeenCalled();
    expect(handlers.onWriteBack).not.toHaveBeenCalled();
    editor.remove();
  });
});
