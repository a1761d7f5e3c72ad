import { act, render } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { DRAG_DROP_EVENT, DRAG_ENTER_EVENT, DRAG_LEAVE_EVENT, DRAG_OVER_EVENT } from "../native/events";
import { installFakeTransport } from "../testing/fakeTransport";
import { useFileDropImport, type FileDropImportOptions } from "./useFileDropImport";

function Probe(props: FileDropImportOptions) {
  useFileDropImport(props);
  return null;
}

async function mount(enabled = true) {
  const transport = installFakeTransport();
  const handlers = { onDropMarkdown: vi.fn(), onDropStructured: vi.fn(), onActiveChange: vi.fn() };
  const view = render(<Probe enabled={enabled} {...handlers} />);
  await act(async () => undefined);
  const emit = (event: string, payload: unknown = null) => act(async () => transport.emit(event, payload));
  return { transport, handlers, view, emit };
}

const drag = (paths: string[]) => ({ paths, position: { x: 5, y: 5 } });

describe("useFileDropImport", () => {
  it("shows the kind of an importable drag and hides it on leave", async () => {
    const { handlers, emit } = await mount();
    await emit(DRAG_ENTER_EVENT, drag(["/a.md", "/b.docx"]));
    await emit(DRAG_OVER_EVENT, { position: { x: 9, y: 9 } });
    await emit(DRAG_LEAVE_EVENT);
    expect(handlers.onActiveChange.mock.calls).toEqual([
      [true, "mixed"],
      [false, null],
    ]);
  });

  it("a drag of nothing importable shows nothing and its drop does nothing", async () => {
    const { handlers, emit } = await mount();
    await emit(DRAG_ENTER_EVENT, drag(["/a.pdf"]));
    await emit(DRAG_DROP_EVENT, drag(["/a.pdf"]));
    expect(handlers.onActiveChange).not.toHaveBeenCalled();
    expect(handlers.onDropMarkdown).not.toHaveBeenCalled();
    expect(handlers.onDropStructured).not.toHaveBeenCalled();
  });

  it.each<[string, string[], string[] | null, string | null]>([
    ["Markdown files", ["/a.md", " /b.markdown"], ["/a.md", "/b.markdown"], null],
    ["three workbooks: the first one only", ["/x.xlsx", "/y.xlsx", "/z.xlsx"], null, "/x.xlsx"],
    ["a mixed set: both", ["/a.md", "/n.pdf", "/d.docx", "/b.md"], ["/a.md", "/b.md"], "/d.docx"],
  ])("a drop of %s", async (_label, paths, markdown, structured) => {
    const { handlers, emit } = await mount();
    await emit(DRAG_ENTER_EVENT, drag(paths));
    await emit(DRAG_DROP_EVENT, drag(paths));
    expect(handlers.onActiveChange.mock.calls.at(-1)).toEqual([false, null]);
    expect(handlers.onDropMarkdown.mock.calls).toEqual(markdown ? [[markdown]] : []);
    expect(handlers.onDropStructured.mock.calls).toEqual(structured ? [[structured]] : []);
  });

  it("subscribes only while enabled and hides the overlay when it stops", async () => {
    const { transport, handlers, view, emit } = await mount(false);
    expect(transport.calls.filter(([cmd]) => cmd === "service:event.listen")).toEqual([]);
    view.rerender(<Probe enabled {...handlers} />);
    await act(async () => undefined);
    await emit(DRAG_ENTER_EVENT, drag(["/a.md"]));
    view.rerender(<Probe enabled={false} {...handlers} />);
    await act(async () => undefined);
    expect(handlers.onActiveChange.mock.calls).toEqual([
      [true, "markdown"],
      [false, null],
    ]);
    await emit(DRAG_DROP_EVENT, drag(["/a.md"]));
    expect(handlers.onDropMarkdown).not.toHaveBeenCalled();
  });
});
