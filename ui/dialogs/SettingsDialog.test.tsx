import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { EditorPreferences } from "./preferences";
import { SettingsDialog } from "./SettingsDialog";
import type { SettingsSection } from "./settingsSection";

afterEach(cleanup);

function Harness({
  initial,
  onSave = () => undefined,
  onChangeVault = () => undefined,
  onClose = () => undefined,
  assistantSection,
  vaultPath = "",
  vaultLabel = "",
}: {
  initial: number;
  onSave?: (preferences: EditorPreferences) => void;
  onChangeVault?: () => void;
  onClose?: () => void;
  assistantSection?: SettingsSection;
  vaultPath?: string;
  vaultLabel?: string;
}) {
  const [open, setOpen] = useState(true);
  const [preferences, setPreferences] = useState<EditorPreferences>({ autoSaveIntervalMs: initial });
  return (
    <>
      <button onClick={() => setOpen(true)}>reopen</button>
      <SettingsDialog
        open={open}
        vaultPath={vaultPath}
        vaultLabel={vaultLabel}
        preferences={preferences}
        onClose={() => {
          onClose();
          setOpen(false);
        }}
        onSave={(next) => {
          onSave(next);
          setPreferences(next);
        }}
        onChangeVault={onChangeVault}
        assistantSection={assistantSection}
      />
    </>
  );
}

const select = () => screen.getByLabelText("自动保存") as HTMLSelectElement;
const custom = () => screen.getByLabelText("自定义间隔") as HTMLInputElement;
const selectedLabel = () => select().selectedOptions[0].textContent;
const dialog = () => screen.queryByRole("dialog", { name: "设置" });

describe("SettingsDialog", () => {
  it.each<[number, string, string | null]>([
    [0, "关闭", null],
    [60000, "1 分钟", null],
    [600000, "10 分钟", null],
    [7500, "自定义…", "8"],
    [3600000, "自定义…", "3600"],
  ])("opens on the stored %i ms as %s", (interval, label, customText) => {
    render(<Harness initial={interval} />);
    expect(selectedLabel()).toBe(label);
    if (customText === null) expect(screen.queryByLabelText("自定义间隔")).toBeNull();
    else expect(custom().value).toBe(customText);
  });

  it("saves an untouched custom 7500 as 8000, then closes", async () => {
    const onSave = vi.fn();
    render(<Harness initial={7500} onSave={onSave} />);
    await userEvent.click(screen.getByRole("button", { name: "保存" }));
    expect(onSave).toHaveBeenCalledWith({ autoSaveIntervalMs: 8000 });
    expect(dialog()).toBeNull();
  });

  it.each<[string, number | null]>([
    ["90", 90000],
    ["4", null],
    ["3601", null],
  ])("custom field %s", async (typed, stored) => {
    const onSave = vi.fn();
    render(<Harness initial={60000} onSave={onSave} />);
    await userEvent.selectOptions(select(), "自定义…");
    await userEvent.clear(custom());
    await userEvent.type(custom(), `${typed}{Enter}`);
    if (stored === null) {
      expect(onSave).not.toHaveBeenCalled();
      expect(screen.getByRole("alert")).toHaveTextContent("自定义自动保存请填写 5–3600 秒");
      expect(dialog()).not.toBeNull();
      // Editing the field clears the error.
      await userEvent.type(custom(), "0");
      expect(screen.queryByRole("alert")).toBeNull();
    } else {
      expect(onSave).toHaveBeenCalledWith({ autoSaveIntervalMs: stored });
      expect(dialog()).toBeNull();
    }
  });

  it("follows a new stored interval while open", async () => {
    const base = {
      open: true,
      vaultPath: "",
      vaultLabel: "",
      onClose: () => undefined,
      onSave: () => undefined,
      onChangeVault: () => undefined,
    };
    const { rerender } = render(<SettingsDialog {...base} preferences={{ autoSaveIntervalMs: 30000 }} />);
    await userEvent.selectOptions(select(), "5 分钟");
    rerender(<SettingsDialog {...base} preferences={{ autoSaveIntervalMs: 45000 }} />);
    expect(selectedLabel()).toBe("45 秒");
  });

  it("keeps only digits in the custom field, typed or pasted", async () => {
    render(<Harness initial={7500} />);
    await userEvent.clear(custom());
    await userEvent.type(custom(), "a1 b-2.");
    expect(custom().value).toBe("12");
    await userEvent.paste("x3");
    expect(custom().value).toBe("123");
  });

  it("shows the seconds of the last fixed choice when switching to custom", async () => {
    render(<Harness initial={60000} />);
    await userEvent.selectOptions(select(), "2 分钟");
    await userEvent.selectOptions(select(), "自定义…");
    expect(custom().value).toBe("120");
    await userEvent.selectOptions(select(), "关闭");
    await userEvent.selectOptions(select(), "自定义…");
    expect(custom().value).toBe("0");
  });

  it.each<[string, () => Promise<unknown>]>([
    ["取消", () => userEvent.click(screen.getByRole("button", { name: "取消" }))],
    ["Escape", () => userEvent.keyboard("{Escape}")],
    ["a click on the backdrop", () => userEvent.click(document.querySelector(".modal-overlay")!)],
  ])("%s closes without saving; reopening shows the stored value", async (_label, close) => {
    const onSave = vi.fn();
    render(<Harness initial={30000} onSave={onSave} />);
    await userEvent.selectOptions(select(), "5 分钟");
    await close();
    expect(dialog()).toBeNull();
    expect(onSave).not.toHaveBeenCalled();
    await userEvent.click(screen.getByText("reopen"));
    expect(selectedLabel()).toBe("30 秒");
  });

  it("a click inside the panel, or a press that starts there and ends on the backdrop, leaves it open", async () => {
    render(<Harness initial={30000} />);
    await userEvent.click(screen.getByText("编辑习惯、AI 接口与笔记库"));
    expect(dialog()).not.toBeNull();
    const overlay = document.querySelector(".modal-overlay")!;
    fireEvent.mouseDown(screen.getByText("编辑习惯、AI 接口与笔记库"));
    fireEvent.click(overlay);
    expect(dialog()).not.toBeNull();
  });

  it("更换笔记目录 closes without saving, then asks for the vault switch", async () => {
    const events: string[] = [];
    render(
      <Harness
        initial={30000}
        onSave={() => events.push("save")}
        onClose={() => events.push("close")}
        onChangeVault={() => events.push("change vault")}
      />,
    );
    await userEvent.selectOptions(select(), "5 分钟");
    await userEvent.click(screen.getByRole("button", { name: "更换笔记目录" }));
    expect(events).toEqual(["close", "change vault"]);
    expect(dialog()).toBeNull();
  });

  it.each<[string, string, string, string | null]>([
    ["no vault", "", "", null],
    ["a vault", "/home/me/Documents/Scrivlet", "Scrivlet", "/home/me/Documents/Scrivlet"],
  ])("shows %s in the vault box", (_label, vaultPath, vaultLabel, title) => {
    render(<Harness initial={0} vaultPath={vaultPath} vaultLabel={vaultLabel} />);
    const box = screen.getByText("当前目录").parentElement!;
    expect(box).toHaveTextContent(vaultLabel || "尚未选择");
    if (title) expect(box).toHaveAttribute("title", title);
    else expect(box).not.toHaveAttribute("title");
  });
});

describe("SettingsDialog with the assistant section", () => {
  function section(save: (() => Promise<void>) | null) {
    const clearTestError = vi.fn();
    const value: SettingsSection = {
      render: () => <p>assistant fields</p>,
      clearTestError,
      prepareSave: () => save,
    };
    return { value, clearTestError };
  }

  it("saves the assistant settings first, then the preference", async () => {
    const order: string[] = [];
    const { value, clearTestError } = section(async () => {
      order.push("assistant");
    });
    render(<Harness initial={60000} assistantSection={value} onSave={() => order.push("preferences")} />);
    expect(screen.getByText("AI 助手")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "保存" }));
    expect(order).toEqual(["assistant", "preferences"]);
    expect(clearTestError).toHaveBeenCalled();
    expect(dialog()).toBeNull();
  });

  it("an invalid assistant timeout blocks the save", async () => {
    const onSave = vi.fn();
    render(<Harness initial={60000} assistantSection={section(null).value} onSave={onSave} />);
    await userEvent.click(screen.getByRole("button", { name: "保存" }));
    expect(screen.getByRole("alert")).toHaveTextContent("AI 超时请填写 10–600 秒");
    expect(onSave).not.toHaveBeenCalled();
  });

  it("a failed assistant save shows its message and stores nothing", async () => {
    const onSave = vi.fn();
    const { value } = section(() => Promise.reject("保存 AI 配置失败: 无法写入"));
    render(<Harness initial={60000} assistantSection={value} onSave={onSave} />);
    await userEvent.click(screen.getByRole("button", { name: "保存" }));
    expect(screen.getByRole("alert")).toHaveTextContent("保存 AI 配置失败: 无法写入");
    expect(onSave).not.toHaveBeenCalled();
    expect(dialog()).not.toBeNull();
    expect(screen.getByRole("button", { name: "保存" })).toBeEnabled();
  });

  it("ignores close requests while the save runs", async () => {
    let finish: () => void = () => undefined;
    const onSave = vi.fn();
    const onChangeVault = vi.fn();
    const { value } = section(() => new Promise<void>((resolve) => (finish = resolve)));
    render(<Harness initial={60000} assistantSection={value} onSave={onSave} onChangeVault={onChangeVault} />);
    await userEvent.click(screen.getByRole("button", { name: "保存" }));
    const saving = screen.getByRole("button", { name: "保存中…" });
    expect(saving).toBeDisabled();

    await userEvent.keyboard("{Escape}");
    await userEvent.click(document.querySelector(".modal-overlay")!);
    // The buttons are disabled; a click that reaches them anyway must not close either.
    fireEvent.click(screen.getByRole("button", { name: "取消" }));
    fireEvent.click(screen.getByRole("button", { name: "更换笔记目录" }));
    expect(dialog()).not.toBeNull();
    expect(onChangeVault).not.toHaveBeenCalled();

    await act(async () => finish());
    expect(onSave).toHaveBeenCalledWith({ autoSaveIntervalMs: 60000 });
    expect(dialog()).toBeNull();
  });
});
