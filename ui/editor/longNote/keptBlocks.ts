import type { Node as PMNode } from "@tiptap/pm/model";
import type { Transaction } from "@tiptap/pm/state";
import { firstNotBefore } from "./search";

// The top-level blocks a long note keeps drawn, by their ranges in the document, in order.
// A set of node decorations would say the same, but it finds its blocks by walking the note's
// blocks from the start: building one, adding to it and mapping it through a change each
// walk thousands of blocks, at every key. Here a change costs a look at the ranges it
// touches, and a lookup is a binary search.

export interface BlockRange {
  from: number;
  to: number;
}

export class KeptBlocks {
  static readonly empty = new KeptBlocks([]);

  private constructor(readonly ranges: readonly BlockRange[]) {}

  /** Ranges of whole top-level blocks, in document order. */
  static of(ranges: readonly BlockRange[]): KeptBlocks {
    return ranges.length ? new KeptBlocks(ranges) : KeptBlocks.empty;
  }

  /** The index of the first range that does not start before `from`. */
  private search(from: number): number {
    const { ranges } = this;
    return firstNotBefore(0, ranges.length, (i) => ranges[i].from < from);
  }

  has(from: number, to: number): boolean {
    const range = this.ranges[this.search(from)];
    return range !== undefined && range.from === from && range.to === to;
  }

  /** With the block `from`-`to` kept: this set itself when it already is. */
  add(from: number, to: number): KeptBlocks {
    const at = this.search(from);
    const range = this.ranges[at];
    if (range && range.from === from && range.to === to) return this;
    const ranges = this.ranges.slice();
    // A block that replaced the one kept at its start takes its place.
    ranges.splice(at, range && range.from === from ? 1 : 0, { from, to });
    return new KeptBlocks(ranges);
  }

  /**
   * The blocks still whole after `tr`, at their new places; a block deleted, split or joined
   * with another is no longer kept. This set itself when nothing changed.
   */
  map(tr: Transaction): KeptBlocks {
    const { mapping, doc } = tr;
    if (!mapping.maps.length || !this.ranges.length) return this;
    // The changed ranges, in the new document: a block clear of them is the same block, moved.
    const touched: BlockRange[] = [];
    mapping.maps.forEach((map, index) => {
      const after = mapping.slice(index + 1);
      map.forEach((_oldStart, _oldEnd, start, end) =>
        touched.push({ from: after.map(start, -1), to: after.map(end, 1) }),
      );
    });
    const out: BlockRange[] = [];
    let same = true;
    for (const range of this.ranges) {
      const from = mapping.mapResult(range.from, 1);
      const to = mapping.mapResult(range.to, -1);
      if (from.deleted || to.deleted || to.pos <= from.pos) {
        same = false;
        continue;
      }
      if (touched.some((change) => change.from <= to.pos && change.to >= from.pos) && !isBlock(doc, from.pos, to.pos)) {
        same = false;
        continue;
      }
      if (from.pos !== range.from || to.pos !== range.to) same = false;
      out.push({ from: from.pos, to: to.pos });
    }
    return same ? this : KeptBlocks.of(out);
  }
}

/** Whether `from`-`to` is exactly one top-level block of `doc`. */
function isBlock(doc: PMNode, from: number, to: number): boolean {
  if (from < 0 || to > doc.content.size) return false;
  const $from = doc.resolve(from);
  const node = $from.depth === 0 ? $from.nodeAfter : null;
  return node !== null && !node.isText && from + node.nodeSize === to;
}
