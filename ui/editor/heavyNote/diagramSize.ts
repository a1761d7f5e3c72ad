import { DIAGRAM_LIMITS } from "./limits";

// How big a diagram is, told from its source before the renderer sees it: its characters and
// its nodes, the distinct names in it once labels, texts and comments are taken out (closely
// enough for a limit: a keyword or two may count as a node).

const LABELS = /"[^"\n]*"|\[[^\]\n]*\]|\([^)\n]*\)|\{[^}\n]*\}|\|[^|\n]*\||%%[^\n]*|:(?!::)[^\n]*/g;
const NAME = /[A-Za-z_\u00c0-\uffff][\w\u00c0-\uffff]*/g;
const KEYWORDS = new Set(
  (
    "flowchart graph TD TB BT LR RL subgraph end direction style classDef class click linkStyle " +
    "sequenceDiagram participant actor loop alt else opt par and rect note over left right of " +
    "classDiagram stateDiagram state erDiagram gantt title section dateFormat pie gitGraph " +
    "mindmap timeline journey default"
  ).split(" "),
);

export interface DiagramSize {
  nodes: number;
  chars: number;
}

export function diagramSize(source: string): DiagramSize {
  const names = new Set<string>();
  for (const match of source.replace(LABELS, " ").matchAll(NAME)) if (!KEYWORDS.has(match[0])) names.add(match[0]);
  return { nodes: names.size, chars: source.length };
}

/** The size of a diagram too big to draw, or null. */
export function diagramTooBig(source: string): DiagramSize | null {
  if (source.length > DIAGRAM_LIMITS.chars) return { nodes: diagramSize(source).nodes, chars: source.length };
  const size = diagramSize(source);
  return size.nodes > DIAGRAM_LIMITS.nodes ? size : null;
}
