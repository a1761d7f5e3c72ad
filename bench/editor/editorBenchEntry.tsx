// The note editor alone in a page, as the shell holds it, with hooks for the benchmark.
import MarkdownIt from "markdown-it";
import { createRoot } from "react-dom/client";
import { editorBridge } from "../../ui/editor/editorBridge";
import { NoteEditor } from "../../ui/editor/NoteEditor";
import { ThemeProvider } from "../../ui/layout/ThemeProvider";
import "../../ui/layout/fonts.css";
import "../../ui/layout/tokens.css";
import "../../ui/layout/base.css";
import "../../ui/layout/layout.css";
import { generateNote } from "./benchNote.mjs";

const root = createRoot(document.getElementById("root")!);
let opened = 0;
let latest = "";
const latencies: number[] = [];

// Resolves after the next frame has been produced.
const afterPaint = () => new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

function show(text: string, key: string) {
  root.render(
    <ThemeProvider>
      <div className="editor-pane" style={{ height: "100vh" }}>
        <NoteEditor documentKey={key} content={text} noteTitle="基准笔记" onChange={(markdown) => (latest = markdown)} />
      </div>
    </ThemeProvider>,
  );
}

const editorElement = () => document.querySelector(".tiptap-editor .ProseMirror");

/** Resolves once a frame has been produced with the new editor in the page. */
function firstFrameWith(previous: Element | null): Promise<void> {
  return new Promise((resolve) => {
    const check = () => {
      const current = editorElement();
      // Callbacks run just before the frame is drawn; a task queued now runs after it.
      if (current && current !== previous) setTimeout(resolve, 0);
      else requestAnimationFrame(check);
    };
    requestAnimationFrame(check);
  });
}

/** Resolves once a frame has been produced with all of the note's blocks in place. */
function completeFrame(): Promise<void> {
  return new Promise((resolve) => {
    const check = () => {
      // A long note's later blocks are still being appended while its host is busy.
      if (document.querySelector(".tiptap-editor-content[aria-busy]") === null) setTimeout(resolve, 0);
      else requestAnimationFrame(check);
    };
    requestAnimationFrame(check);
  });
}

/** Milliseconds from the new document key to its first frame, and to the whole note's. */
async function open(bytes: number): Promise<{ frame: number; complete: number }> {
  const text = generateNote(bytes);
  const previous = editorElement();
  const start = performance.now();
  show(text, `bench.md::${++opened}`);
  await firstFrameWith(previous);
  const frame = performance.now() - start;
  await completeFrame();
  return { frame, complete: performance.now() - start };
}

function markdownItRender(bytes: number): number {
  const text = generateNote(bytes);
  const md = new MarkdownIt();
  const start = performance.now();
  md.render(text);
  return performance.now() - start;
}

/** Puts the cursor at the end of a paragraph in the middle of the note, in view. */
function placeCursorInMiddle(): void {
  const editor = editorBridge.editor!;
  const middle = editor.state.doc.content.size / 2;
  let target = -1;
  editor.state.doc.descendants((node, pos) => {
    if (target >= 0) return false;
    if (node.type.name === "paragraph" && pos > middle && node.textContent.length > 40) target = pos + node.nodeSize - 1;
    return true;
  });
  editor.commands.focus(target, { scrollIntoView: true });
}

window.addEventListener(
  "keydown",
  (event) => {
    const pressed = event.timeStamp;
    void afterPaint().then(() => latencies.push(performance.now() - pressed));
  },
  true,
);

Object.assign(window, {
  editorBench: {
    open,
    markdownItRender,
    placeCursorInMiddle,
    latencies: () => latencies.slice(),
    resetLatencies: () => (latencies.length = 0),
    textLength: () => latest.length,
    show: (text: string) => show(text, `shown.md::${++opened}`),
  },
});

