import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { loadPreferences, parseCustomAutoSaveSeconds, savePreferences } from "./preferences";

describe("loadPreferences", () => {
  beforeEach(() => localStorage.clear());
  afterEach(() => vi.restoreAllMocks());

  it.each<[string, string | null, number]>([
    ["nothing stored", null, 60000],
    ["empty text", "", 60000],
    ["0 (autosave off)", '{"autoSaveIntervalMs":0}', 0],
    ["4000", '{"autoSaveIntervalMs":4000}', 60000],
    ["the lower limit", '{"autoSaveIntervalMs":5000}', 5000],
    ["the upper limit", '{"autoSaveIntervalMs":3600000}', 3600000],
    ["one above the upper limit", '{"autoSaveIntervalMs":3600001}', 60000],
    ["-1", '{"autoSaveIntervalMs":-1}', 60000],
    ["a text value", '{"autoSaveIntervalMs":"30000"}', 60000],
    ["JSON that does not parse", "{autoSave", 60000],
    ["JSON null", "null", 60000],
    ["a record without the key", "{}", 60000],
    ["7500, kept unrounded", '{"autoSaveIntervalMs":7500}', 7500],
  ])("%s reads as %i", (_label, stored, expected) => {
    if (stored !== null) localStorage.setItem("inkforge-preferences", stored);
    expect(loadPreferences()).toEqual({ autoSaveIntervalMs: expected });
  });

  it("leaves a damaged record in storage", () => {
    localStorage.setItem("inkforge-preferences", '{"autoSaveIntervalMs":-1}');
    loadPreferences();
    expect(localStorage.getItem("inkforge-preferences")).toBe('{"autoSaveIntervalMs":-1}');
  });

  it("savePreferences writes the record's JSON text", () => {
    expect(savePreferences({ autoSaveIntervalMs: 90000 })).toBe(true);
    expect(localStorage.getItem("inkforge-preferences")).toBe('{"autoSaveIntervalMs":90000}');
  });

  it("falls back to the default, and reports a failed write, when storage refuses", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    expect(loadPreferences()).toEqual({ autoSaveIntervalMs: 60000 });
    expect(savePreferences({ autoSaveIntervalMs: 0 })).toBe(false);
  });
});

describe("parseCustomAutoSaveSeconds", () => {
  it.each<[string, number | null]>([
    ["90", 90000],
    [" 90 ", 90000],
    ["5", 5000],
    ["3600", 3600000],
    ["4", null],
    ["3601", null],
    ["a1b2", null],
    ["", null],
    ["   ", null],
    ["1.5", null],
    ["-10", null],
    ["9".repeat(400), null],
  ])("%j gives %s", (text, expected) => {
    expect(parseCustomAutoSaveSeconds(text)).toBe(expected);
  });
});
