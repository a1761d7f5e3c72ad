import type { Mermaid } from "mermaid";
import type { ThemeName } from "../../layout/theme";

// The diagram renderer, loaded the first time any diagram renders and shared by every
// diagram block. It is initialised once per colour theme: a theme change starts one new
// initialisation that all blocks join.

export type MermaidModule = Mermaid;

let cached: { theme: ThemeName; renderer: Promise<MermaidModule> } | null = null;
let renderCounter = 0;
// Renders still running: their temporary nodes must survive other blocks' clean-ups.
const inFlight = new Set<string>();

export function mermaidThemeFor(theme: ThemeName): "neutral" | "dark" {
  return theme === "light" ? "neutral" : "dark";
}

export function mermaidOptionsFor(theme: ThemeName) {
  return {
    startOnLoad: false,
    theme: mermaidThemeFor(theme),
    securityLevel: "strict" as const,
    suppressErrorRendering: true,
  };
}

/** The renderer initialised for `theme`; a failed load stays failed until the theme changes. */
export function loadMermaid(theme: ThemeName): Promise<MermaidModule> {
  if (cached?.theme === theme) return cached.renderer;
  const renderer = import("mermaid").then(({ default: mermaid }) => {
    mermaid.initialize(mermaidOptionsFor(theme));
    return mermaid;
  });
  cached = { theme, renderer };
  return renderer;
}

export function nextMermaidRenderId(): string {
  renderCounter += 1;
  const suffix = Math.random().toString(36).slice(2, 8);
  return `ikf-mermaid-${renderCounter}-${suffix}`;
}

export function beginMermaidRender(id: string): void {
  inFlight.add(id);
}

export function endMermaidRender(id: string): void {
  inFlight.delete(id);
}

export function cleanMermaidSource(text: string): string {
  return text
    .replace(/\r\n/g, "\n")
    .trim()
    .replace(/^```(?:mermaid)?\s*/i, "")
    .replace(/\n?```\s*$/, "")
    .trim();
}

/** The render's own temporary elements, wherever the renderer left them outside a preview. */
export function removeMermaidTempNodes(id: string): void {
  for (const candidate of [id, `d${id}`, `i${id}`]) {
    const element = document.getElementById(candidate);
    if (element && !element.closest(".mermaid-preview")) element.remove();
  }
}

function renderIdOf(elementId: string): string {
  return elementId.startsWith("ikf-mermaid") ? elementId : elementId.slice(1);
}

/** Leftovers of finished renders outside every diagram block; running renders keep theirs. */
export function removeStrayMermaidNodes(): void {
  document.querySelectorAll('[id^="dikf-mermaid"], [id^="ikf-mermaid"]').forEach((element) => {
    if (element.closest(".mermaid-block")) return;
    if (inFlight.has(renderIdOf(element.id))) return;
    element.remove();
  });
}

export function mermaidErrorMessage(error: unknown): string {
  const message =
    error instanceof Error
      ? error.message
      : typeof error === "object" && error && "message" in error
        ? String((error as { message: unknown }).message)
        : "";
  const trimmed = message.trim();
  if (!trimmed) return "流程图语法有误，请检查下方代码";
  return trimmed.includes("DOMPurify") ? "流程图渲染失败，请重启应用后重试" : trimmed;
}
