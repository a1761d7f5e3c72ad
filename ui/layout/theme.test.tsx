import { act, cleanup, render, renderHook, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { applyTheme, currentTheme, initTheme, persistTheme, readStoredTheme, type ThemeName } from "./theme";
import { ThemeProvider, useTheme } from "./ThemeProvider";

// Testing Library cleans up by itself only with test globals on.
afterEach(cleanup);

beforeEach(() => {
  localStorage.clear();
  document.documentElement.removeAttribute("data-theme");
});
afterEach(() => vi.restoreAllMocks());

describe("theme store", () => {
  it.each<[string, string | null, ThemeName]>([
    ["light", "light", "light"],
    ["dark", "dark", "dark"],
    ["another letter case", "Light", "dark"],
    ["an empty value", "", "dark"],
    ["no value", null, "dark"],
  ])("reads %s as %s", (_label, stored, expected) => {
    if (stored !== null) localStorage.setItem("inkforge-theme", stored);
    expect(readStoredTheme()).toBe(expected);
    expect(initTheme()).toBe(expected);
    expect(document.documentElement.dataset.theme).toBe(expected);
  });

  it("applyTheme sets the attribute first, then announces ikf-theme-change", () => {
    const seen: [unknown, string | undefined][] = [];
    const onChange = (event: Event) =>
      seen.push([(event as CustomEvent).detail, document.documentElement.dataset.theme]);
    window.addEventListener("ikf-theme-change", onChange);
    applyTheme("light");
    applyTheme("dark");
    window.removeEventListener("ikf-theme-change", onChange);
    expect(seen).toEqual([
      ["light", "light"],
      ["dark", "dark"],
    ]);
  });

  it("persistTheme stores and applies; currentTheme reads the attribute", () => {
    persistTheme("light");
    expect(localStorage.getItem("inkforge-theme")).toBe("light");
    expect(currentTheme()).toBe("light");
    document.documentElement.setAttribute("data-theme", "sepia");
    expect(currentTheme()).toBe("dark");
  });

  it("falls back to dark and still applies the theme when storage fails", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    expect(initTheme()).toBe("dark");
    expect(() => persistTheme("light")).not.toThrow();
    expect(currentTheme()).toBe("light");
  });
});

describe("ThemeProvider", () => {
  function Probe() {
    const { theme, isDark, toggleTheme, setTheme } = useTheme();
    return (
      <>
        <output>{`${theme} ${isDark}`}</output>
        <button onClick={toggleTheme}>toggle</button>
        <button onClick={() => setTheme("dark")}>dark</button>
      </>
    );
  }

  it("starts from the stored theme; toggling stores and announces it", () => {
    localStorage.setItem("inkforge-theme", "light");
    const events: unknown[] = [];
    const onChange = (event: Event) => events.push((event as CustomEvent).detail);
    window.addEventListener("ikf-theme-change", onChange);
    render(
      <ThemeProvider>
        <Probe />
      </ThemeProvider>,
    );
    expect(screen.getByRole("status")).toHaveTextContent("light false");
    act(() => screen.getByText("toggle").click());
    expect(screen.getByRole("status")).toHaveTextContent("dark true");
    expect(localStorage.getItem("inkforge-theme")).toBe("dark");
    expect(document.documentElement.dataset.theme).toBe("dark");
    act(() => screen.getByText("toggle").click());
    expect(screen.getByRole("status")).toHaveTextContent("light false");
    window.removeEventListener("ikf-theme-change", onChange);
    expect(events).toEqual(["dark", "light"]);
  });

  it("useTheme outside a provider throws", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(() => renderHook(() => useTheme())).toThrow("useTheme must be used within ThemeProvider");
  });
});
