import { act, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { SettingsDialog } from "../dialogs/SettingsDialog";
import type { EditorPreferences } from "../dialogs/preferences";
import type { AiConfig } from "../native/assistantCommands";
import { createFakeAssistant } from "../testing/fakeAssistant";
import { installFakeTransport } from "../testing/fakeTransport";
import { useAiSettingsSection } from "./useAiSettingsSection";

// Many typed keystrokes per test; a loaded machine must not turn that into a failure.
vi.setConfig({ testTimeout: 20_000 });

function Harness({ onSave }: { onSave: (preferences: EditorPreferences) => void }) {
  const [open, setOpen] = useState(true);
  const [preferences, setPreferences] = useState<EditorPreferences>({ autoSaveIntervalMs: 60000 });
  const assistantSection = useAiSettingsSection(open);
  return (
    <>
      <button onClick={() => setOpen(true)}>reopen</button>
      <SettingsDialog
        open={open}
        vaultPath=""
        vaultLabel=""
        preferences={preferences}
        onClose={() => setOpen(false)}
        onSave={(next) => {
          onSave(next);
          setPreferences(next);
        }}
        onChangeVault={() => undefined}
        assistantSection={assistantSection}
      />
    </>
  );
}

const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const provider = () => screen.getByLabelText("服务商") as HTMLSelectElement;
const providerLabel = () => provider().selectedOptions[0].textContent;
const dialog = () => screen.queryByRole("dialog", { name: "设置" });

async function openWith(
  initial: Partial<AiConfig> = {},
  prepare?: (fake: ReturnType<typeof createFakeAssistant>) => void,
) {
  const fake = createFakeAssistant(initial);
  prepare?.(fake);
  const transport = installFakeTransport(fake.answer);
  const onSave = vi.fn();
  render(<Harness onSave={onSave} />);
  if (!fake.state.fail.load_ai_config) {
    await waitFor(() => expect(transport.commands().some(([cmd]) => cmd === "load_ai_config")).toBe(true));
    await act(async () => undefined);
  }
  const saved = () =>
    transport
      .commands()
      .filter(([cmd]) => cmd === "save_ai_config")
      .map(([, args]) => args.config);
  return { fake, transport, onSave, saved };
}

async function typeInto(label: string, text: string) {
  await userEvent.clear(field(label));
  if (text) await userEvent.type(field(label), text);
}

const save = () => userEvent.click(screen.getByRole("button", { name: "保存" }));
const testConnection = () => userEvent.click(screen.getByRole("button", { name: "测试连接" }));

describe("assistant settings section: loading", () => {
  it("shows the back end's defaults", async () => {
    await openWith();
    expect(screen.getByLabelText("启用 AI 功能")).not.toBeChecked();
    expect(providerLabel()).toBe("OpenAI");
    expect(field("API Base URL").value).toBe("https://api.openai.com/v1");
    expect(field("模型").value).toBe("gpt-4o-mini");
    expect(field("超时").value).toBe("60");
    expect(field("API Key").value).toBe("");
    expect(field("API Key")).toHaveAttribute("placeholder", "输入 API Key");
    expect(field("API Base URL")).toHaveAttribute("placeholder", "https://api.moonshot.cn/v1");
    expect(screen.getByText("范围 10–600 秒，留空时保存会提示填写")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "清除密钥" })).toBeNull();
  });

  it.each(["moonshot", ""])("shows the stored provider %j as Kimi and saves it back as kimi", async (stored) => {
    const { saved } = await openWith({ provider: stored });
    expect(providerLabel()).toBe("Kimi (Moonshot)");
    await save();
    expect(saved()).toEqual([expect.objectContaining({ provider: "kimi" })]);
  });

  it("shows a stored key only as its hint", async () => {
    await openWith({ apiKey: "sk-secret-9x" });
    expect(screen.getByText("已保存：sk…9x")).toBeInTheDocument();
    expect(field("API Key").value).toBe("");
    expect(field("API Key")).toHaveAttribute("placeholder", "留空则保留已保存的密钥");
    expect(document.body.innerHTML).not.toContain("sk-secret-9x");
  });

  it.each([
    [90500, "91"],
    [5000, "5"],
  ])("a stored timeout of %i ms shows as %s", async (timeoutMs, shown) => {
    await openWith({ timeoutMs });
    expect(field("超时").value).toBe(shown);
  });

  it("each opening reloads the stored settings and drops what was typed", async () => {
    const { fake } = await openWith();
    await typeInto("模型", "typed-model");
    await typeInto("API Key", "sk-typed");
    await userEvent.click(screen.getByRole("button", { name: "取消" }));
    fake.state.stored = { ...fake.state.stored, model: "stored-later" };
    await userEvent.click(screen.getByText("reopen"));
    await waitFor(() => expect(field("模型").value).toBe("stored-later"));
    expect(field("API Key").value).toBe("");
  });
});

describe("assistant settings section: saving", () => {
  it("saves the fields trimmed, with the timeout in milliseconds, before the preference", async () => {
    const { onSave, saved, fake } = await openWith();
    await userEvent.click(screen.getByLabelText("启用 AI 功能"));
    await typeInto("API Key", "  sk-new  ");
    await typeInto("模型", " gpt-4.1 ");
    await typeInto("超时", "90");
    await save();
    expect(saved()).toEqual([
      {
        enabled: true,
        provider: "openai",
        baseUrl: "https://api.openai.com/v1",
        apiKey: "sk-new",
        model: "gpt-4.1",
        timeoutMs: 90000,
      },
    ]);
    expect(fake.state.stored.apiKey).toBe("sk-new");
    expect(onSave).toHaveBeenCalledWith({ autoSaveIntervalMs: 60000 });
    expect(dialog()).toBeNull();
  });

  it("an empty key field keeps the stored key", async () => {
    const { saved, fake } = await openWith({ apiKey: "sk-old" });
    await save();
    expect(saved()).toEqual([expect.objectContaining({ apiKey: "" })]);
    expect(fake.state.stored.apiKey).toBe("sk-old");
  });

  it.each<[string, number | null]>([
    ["", null],
    ["9", null],
    ["601", null],
    ["10", 10000],
    ["600", 600000],
  ])("timeout %j: saved as %j", async (typed, timeoutMs) => {
    const { onSave, saved } = await openWith();
    await typeInto("超时", typed);
    await save();
    if (timeoutMs === null) {
      expect(screen.getByRole("alert")).toHaveTextContent("AI 超时请填写 10–600 秒");
      expect(saved()).toEqual([]);
      expect(onSave).not.toHaveBeenCalled();
    } else {
      expect(saved()).toEqual([expect.objectContaining({ timeoutMs })]);
    }
  });

  it("a stored timeout below the page's range must be changed before saving", async () => {
    const { saved } = await openWith({ timeoutMs: 5000 });
    await save();
    expect(screen.getByRole("alert")).toHaveTextContent("AI 超时请填写 10–600 秒");
    await typeInto("超时", "30");
    expect(screen.queryByRole("alert")).toBeNull();
    await save();
    expect(saved()).toEqual([expect.objectContaining({ timeoutMs: 30000 })]);
  });

  it("the timeout field keeps only digits", async () => {
    await openWith();
    await typeInto("超时", "1a-2.+3");
    expect(field("超时").value).toBe("123");
  });

  it("a base URL the browser would call invalid still reaches the back end, whose text is shown", async () => {
    const { saved, onSave } = await openWith({}, (fake) => {
      fake.state.fail.save_ai_config = "the base URL must start with http:// or https://";
    });
    await typeInto("API Base URL", "localhost:8080/v1");
    await save();
    expect(saved()).toEqual([expect.objectContaining({ baseUrl: "localhost:8080/v1" })]);
    expect(screen.getByRole("alert")).toHaveTextContent("the base URL must start with http:// or https://");
    expect(onSave).not.toHaveBeenCalled();
    expect(dialog()).not.toBeNull();
  });

  it.each<[string, string]>([
    ["a value of the wrong kind", "解析 AI 配置失败: `model`: invalid type: null, expected a string"],
    ["an empty file", "解析 AI 配置失败: [json.exception.parse_error.101] parse error at line 1, column 1"],
  ])(
    "settings that could not be loaded (%s) show nothing and are not overwritten: the save fails with the reason and the dialog stays",
    async (_label, reason) => {
      const { saved, onSave, fake, transport } = await openWith({ model: "stored" }, (fake) => {
        fake.state.unreadable = reason;
      });
      await waitFor(() => expect(transport.commands().map(([cmd]) => cmd)).toContain("load_ai_config"));
      expect(screen.queryByRole("alert")).toBeNull();
      expect(document.body).not.toHaveTextContent("保存为新的设置文件");
      await userEvent.selectOptions(screen.getByLabelText("自动保存"), "5 分钟");
      await typeInto("API Key", "sk-typed");
      await save();
      expect(saved()).toHaveLength(1);
      expect(fake.state.stored.model).toBe("stored");
      expect(onSave).not.toHaveBeenCalled();
      expect(dialog()).not.toBeNull();
      const footer = document.querySelector(".settings-form > .settings-test-result.error");
      expect(footer).toHaveTextContent(reason);
      expect(screen.getAllByRole("alert")).toEqual([footer]);
      expect(field("API Key").value).toBe("sk-typed");
      expect(transport.commands().map(([cmd]) => cmd)).toEqual(["load_ai_config", "save_ai_config"]);
    },
  );

  it("saving before the stored settings arrive leaves them alone", async () => {
    let answer: (value: unknown) => void = () => undefined;
    const fake = createFakeAssistant({ model: "stored" });
    const transport = installFakeTransport((cmd, args) =>
      cmd === "load_ai_config" ? new Promise((resolve) => (answer = resolve)) : fake.answer(cmd, args),
    );
    const onSave = vi.fn();
    render(<Harness onSave={onSave} />);
    await save();
    expect(transport.commands().map(([cmd]) => cmd)).not.toContain("save_ai_config");
    expect(onSave).toHaveBeenCalled();
    await act(async () => answer(fake.answer("load_ai_config", {})));
  });
});

describe("assistant settings section: provider", () => {
  it("a preset fills base URL and model; 自定义 keeps them", async () => {
    await openWith();
    await typeInto("模型", "mine");
    await userEvent.selectOptions(provider(), "DeepSeek");
    expect(field("API Base URL").value).toBe("https://api.deepseek.com/v1");
    expect(field("模型").value).toBe("deepseek-chat");
    await userEvent.selectOptions(provider(), "自定义");
    expect(field("API Base URL").value).toBe("https://api.deepseek.com/v1");
    expect(field("模型").value).toBe("deepseek-chat");
  });
});

describe("assistant settings section: test connection", () => {
  it("saves first, tests, then reloads: the key field empties and the hint shows", async () => {
    const { transport } = await openWith();
    await typeInto("API Key", "sk-abcdef");
    await testConnection();
    await screen.findByText("连接成功 · gpt-4o-mini · 42 ms");
    expect(screen.getByRole("status")).toHaveTextContent("连接成功 · gpt-4o-mini · 42 ms");
    const order = transport.commands().map(([cmd]) => cmd);
    expect(order.slice(order.indexOf("save_ai_config"))).toEqual([
      "save_ai_config",
      "test_ai_connection",
      "load_ai_config",
    ]);
    expect(field("API Key").value).toBe("");
    expect(screen.getByText("已保存：sk…ef")).toBeInTheDocument();
    expect(document.body.innerHTML).not.toContain("sk-abcdef");
  });

  it("stays saved when the dialog is then cancelled", async () => {
    const { fake } = await openWith();
    await typeInto("模型", "kept-model");
    await testConnection();
    await screen.findByRole("status");
    await userEvent.click(screen.getByRole("button", { name: "取消" }));
    expect(fake.state.stored.model).toBe("kept-model");
  });

  it.each(["", "9", "601"])("a timeout of %j blocks the test", async (typed) => {
    const { transport } = await openWith();
    await typeInto("超时", typed);
    await testConnection();
    expect(screen.getByRole("alert")).toHaveTextContent("请填写 AI 超时时间（10–600 秒）");
    expect(transport.commands().map(([cmd]) => cmd)).not.toContain("save_ai_config");
    expect(screen.getByRole("button", { name: "测试连接" })).toBeEnabled();
  });

  it("shows the back end's text for a rejected key, after saving", async () => {
    const { saved } = await openWith({}, (fake) => {
      fake.state.fail.test_ai_connection = "AI 请求失败 (401): invalid api key";
    });
    await testConnection();
    expect(await screen.findByRole("alert")).toHaveTextContent("AI 请求失败 (401): invalid api key");
    expect(saved()).toHaveLength(1);
  });

  it("a failed reload leaves the success line beside its error", async () => {
    const { fake } = await openWith();
    fake.state.fail.load_ai_config = "读取 AI 配置失败: gone";
    await testConnection();
    expect(await screen.findByRole("alert")).toHaveTextContent("读取 AI 配置失败: gone");
    expect(screen.getByRole("status")).toHaveTextContent("连接成功");
  });

  it("is disabled and says so while running", async () => {
    let finish: (value: unknown) => void = () => undefined;
    await openWith({}, (fake) => {
      fake.state.test = new Promise((resolve) => (finish = resolve));
    });
    await testConnection();
    const running = screen.getByRole("button", { name: "测试中…" });
    expect(running).toBeDisabled();
    await act(async () => finish({ ok: true, model: "m", latencyMs: 1, message: "" }));
    expect(screen.getByRole("button", { name: "测试连接" })).toBeEnabled();
  });
});

describe("assistant settings section: clearing the key", () => {
  it("clears at once; cancelling does not bring it back", async () => {
    const { fake, saved } = await openWith({ apiKey: "sk-old" });
    await userEvent.click(screen.getByRole("button", { name: "清除密钥" }));
    expect(fake.state.stored.apiKey).toBe("");
    expect(screen.queryByRole("button", { name: "清除密钥" })).toBeNull();
    expect(screen.queryByText(/已保存：/)).toBeNull();
    expect(field("API Key")).toHaveAttribute("placeholder", "输入 API Key");
    await userEvent.click(screen.getByRole("button", { name: "取消" }));
    expect(saved()).toEqual([]);
    expect(fake.state.stored.apiKey).toBe("");
  });

  it("a failed clear changes nothing on the page", async () => {
    await openWith({ apiKey: "sk-old" }, (fake) => {
      fake.state.fail.clear_ai_api_key = "写入 AI 配置失败: denied";
    });
    await userEvent.click(screen.getByRole("button", { name: "清除密钥" }));
    expect(screen.getByRole("button", { name: "清除密钥" })).toBeInTheDocument();
    expect(screen.getByText("已保存：sk…ld")).toBeInTheDocument();
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
