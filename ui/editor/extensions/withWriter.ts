import type { AnyExtension } from "@tiptap/core";

/**
 * The extension with the note format's writer (and reader hooks) in its storage. Like
 * `configure`, the result takes over the extension's whole configuration and skips it as
 * parent: otherwise fields that call their parent (the highlighter's plugins) would run twice.
 */
export function withWriter<T extends AnyExtension>(extension: T, serialize: unknown, parse?: unknown): T {
  const markdown = parse ? { serialize, parse } : { serialize };
  const written = extension.extend({
    addStorage() {
      return { markdown };
    },
  });
  written.parent = extension.parent;
  return written as T;
}
