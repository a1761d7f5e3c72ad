import { editedText, estimatedRows, splitIntoPieces } from "./pieces";

// The plain text of a note too much for the editor, editable: a column of text fields, one
// per piece, of which only those near the view hold their text (the others keep their place
// at their last or estimated height). What is typed is reported as the whole note once typing
// pauses: joining ten megabytes on every key would cost more than the key.

const NEAR_VIEW = "1200px 0px";
const REPORT_DELAY_MS = 300;
// Before a piece is shown: the rows of a field this wide, at this line height.
const CHARS_PER_ROW = 90;
const ROW_PX = 24;

interface Piece {
  text: string;
  // What its field shows, the line ends made "\n" (null while it has no field).
  shown: string | null;
  holder: HTMLDivElement;
  field: HTMLTextAreaElement | null;
}

export class PlainTextView {
  private readonly pieces: Piece[];
  private readonly byHolder = new Map<Element, Piece>();
  private readonly observer: IntersectionObserver | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private dirty = false;
  private editable: boolean;

  constructor(
    readonly dom: HTMLElement,
    text: string,
    editable: boolean,
    private readonly deliver: (text: string) => void,
  ) {
    this.editable = editable;
    this.pieces = splitIntoPieces(text).map((piece) => {
      const holder = document.createElement("div");
      holder.className = "heavy-note-piece";
      holder.style.height = `${estimatedRows(piece, CHARS_PER_ROW) * ROW_PX}px`;
      dom.appendChild(holder);
      const made = { text: piece, shown: null, holder, field: null };
      this.byHolder.set(holder, made);
      return made;
    });
    if (typeof IntersectionObserver === "undefined") {
      // Nothing can tell what is near the view (a test page): every piece shows.
      for (const piece of this.pieces) this.show(piece);
      return;
    }
    this.observer = new IntersectionObserver((entries) => this.onView(entries), {
      root: dom.closest(".heavy-note-pane"),
      rootMargin: NEAR_VIEW,
    });
    for (const piece of this.pieces) this.observer.observe(piece.holder);
  }

  /** The whole note as it is now. */
  text(): string {
    return this.pieces.map((piece) => piece.text).join("");
  }

  /** The text of a change not yet reported, taken (it is not reported then); null when none is. */
  take(): string | null {
    if (!this.dirty) return null;
    this.cancelReport();
    return this.text();
  }

  flush(): void {
    const text = this.take();
    if (text !== null) this.deliver(text);
  }

  setEditable(editable: boolean): void {
    this.editable = editable;
    for (const piece of this.pieces) if (piece.field) piece.field.readOnly = !editable;
  }

  /** The caret at the start of the note. */
  focus(): void {
    const first = this.pieces[0];
    this.show(first);
    first.field?.focus({ preventScroll: true });
    first.field?.setSelectionRange(0, 0);
  }

  destroy(): void {
    this.cancelReport();
    this.observer?.disconnect();
    this.dom.replaceChildren();
  }

  private cancelReport() {
    this.dirty = false;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private onView(entries: IntersectionObserverEntry[]) {
    for (const entry of entries) {
      const piece = this.byHolder.get(entry.target);
      if (!piece) continue;
      if (entry.isIntersecting) this.show(piece);
      else this.hide(piece);
    }
  }

  private show(piece: Piece) {
    if (piece.field) return;
    const field = document.createElement("textarea");
    field.className = "heavy-note-field";
    field.spellcheck = false;
    field.readOnly = !this.editable;
    field.value = piece.text;
    field.addEventListener("input", () => this.changed(piece, field));
    field.addEventListener("keydown", (event) => this.onKey(piece, field, event));
    field.addEventListener("blur", () => this.flush());
    piece.holder.replaceChildren(field);
    piece.field = field;
    piece.shown = field.value;
    this.fit(piece, field);
  }

  private hide(piece: Piece) {
    const field = piece.field;
    if (!field || field === document.activeElement) return;
    piece.holder.style.height = `${piece.holder.offsetHeight}px`;
    piece.holder.replaceChildren();
    piece.field = null;
    piece.shown = null;
  }

  /** The field as high as its text, so the column scrolls as one page. */
  private fit(piece: Piece, field: HTMLTextAreaElement) {
    piece.holder.style.height = "";
    field.style.height = "auto";
    field.style.height = `${field.scrollHeight}px`;
  }

  private changed(piece: Piece, field: HTMLTextAreaElement) {
    const value = field.value;
    piece.text = editedText(piece.text, piece.shown ?? value, value);
    piece.shown = value;
    this.fit(piece, field);
    this.dirty = true;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = setTimeout(() => this.flush(), REPORT_DELAY_MS);
  }

  /** The arrows and the caret cross from a piece to the next one and back. */
  private onKey(piece: Piece, field: HTMLTextAreaElement, event: KeyboardEvent) {
    if (event.shiftKey || event.altKey || event.ctrlKey || event.metaKey) return;
    const at = this.pieces.indexOf(piece);
    const caret = field.selectionStart === field.selectionEnd ? field.selectionStart : -1;
    const forward = (event.key === "ArrowDown" || event.key === "ArrowRight") && caret === field.value.length;
    const back = (event.key === "ArrowUp" || event.key === "ArrowLeft") && caret === 0;
    const next = forward ? this.pieces[at + 1] : back ? this.pieces[at - 1] : undefined;
    if (!next) return;
    event.preventDefault();
    this.show(next);
    const target = next.field!;
    target.focus();
    const position = forward ? 0 : target.value.length;
    target.setSelectionRange(position, position);
  }
}
