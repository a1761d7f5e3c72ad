import { afterEach, describe, expect, it } from "vitest";
import { holdOpeningRoom } from "./openingRoom";

afterEach(() => {
  document.body.innerHTML = "";
});

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

// An editor's host while its note comes in; jsdom lays nothing out, so heights are given.
function busyHost(noteHeight: number) {
  const host = document.createElement("div");
  host.className = "tiptap-editor-content";
  host.setAttribute("aria-busy", "true");
  const note = document.createElement("div");
  note.className = "ProseMirror";
  Object.defineProperty(note, "offsetHeight", { value: noteHeight });
  host.append(note);
  document.body.append(host);
  holdOpeningRoom(host);
  const room = host.querySelector<HTMLElement>(".opening-room");
  if (room) Object.defineProperty(room, "offsetHeight", { value: 16000 });
  return { host, room: () => host.querySelector(".opening-room") };
}

describe("the room a long note makes while it comes in", () => {
  it("is made beside the note, at the height the window's thumb needs", () => {
    const { room } = busyHost(0);
    expect(room()).not.toBeNull();
    expect(room()).toHaveAttribute("aria-hidden", "true");
    const wanted = Math.ceil((window.innerHeight * window.innerHeight) / 40);
    expect(document.documentElement.style.getPropertyValue("--opening-room")).toBe(`${wanted}px`);
  });

  it.each([
    ["a note shorter than the room: it goes once the note is in", 9000, false],
    ["a note that fills the room: it stays until the user does anything", 20000, true],
  ])("%s", async (_name, height, kept) => {
    const { host, room } = busyHost(height);
    host.removeAttribute("aria-busy");
    await settle();
    expect(room() !== null).toBe(kept);
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "a" }));
    expect(room()).toBeNull();
  });

  it("is not made for a note that is already in", () => {
    const host = document.createElement("div");
    document.body.append(host);
    holdOpeningRoom(host);
    expect(host.querySelector(".opening-room")).toBeNull();
  });
});
