// The room a long note makes for its blocks while they come in (base.css): just enough for the
// editor's thumb to be at its shortest (48px) in a window of this height, whatever the
// note's own height turns out to be.
const SHORTEST_THUMB_PX = 40;
const ROOM_CLASS = "opening-room";

let tracking = false;

function setRoom(): void {
  const height = window.innerHeight;
  document.documentElement.style.setProperty("--opening-room", `${Math.ceil((height * height) / SHORTEST_THUMB_PX)}px`);
}

/** Keeps the room in step with the window's height; once for the page. */
export function trackOpeningRoom(): void {
  if (tracking) return;
  tracking = true;
  setRoom();
  window.addEventListener("resize", setRoom);
}

/** The mark that makes the room, for `host` (the element the note's text is in). */
export function makeOpeningRoom(host: HTMLElement): HTMLElement {
  trackOpeningRoom();
  const room = document.createElement("div");
  room.className = ROOM_CLASS;
  room.setAttribute("aria-hidden", "true");
  host.append(room);
  return room;
}

// What the user does first after the note is in; the room goes with it.
const FIRST_INPUTS = ["pointerdown", "keydown", "wheel"] as const;

/**
 * Makes the room beside an editor's note while the note is still coming in (its host busy),
 * and takes it away once the note is in. A note that fills the room keeps it until the user
 * first does anything: taking it away has the engine paint the note again, which in the
 * frame after the note's own could change pixels (the edges of what floats over it) while
 * nothing else changes.
 */
export function holdOpeningRoom(host: HTMLElement): void {
  if (host.getAttribute("aria-busy") !== "true" || typeof MutationObserver === "undefined") return;
  const room = makeOpeningRoom(host);
  const remove = () => {
    for (const name of FIRST_INPUTS) window.removeEventListener(name, remove, true);
    room.remove();
  };
  const observer = new MutationObserver(() => {
    if (host.getAttribute("aria-busy") === "true" && host.isConnected) return;
    observer.disconnect();
    const note = host.firstElementChild;
    const filled = note instanceof HTMLElement && note !== room && note.offsetHeight >= room.offsetHeight;
    if (!filled || !host.isConnected) {
      remove();
      return;
    }
    for (const name of FIRST_INPUTS) window.addEventListener(name, remove, { capture: true, passive: true });
  });
  observer.observe(host, { attributes: true, attributeFilter: ["aria-busy"] });
}
