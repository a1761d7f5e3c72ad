// The assistant's bar as it shows over a note just opened (nothing selected), without the
// editor it works on: the start-up's drawing shows it where the page's own bar will be.
import { aiActions, CUSTOM_ACTION, CUSTOM_ACTION_LABEL } from "../../assistant/aiActions";

const labels = [
  ...aiActions.map(({ id, label }) => ({ id, label })),
  { id: CUSTOM_ACTION, label: CUSTOM_ACTION_LABEL },
];

export function AiBarDrawing() {
  return (
    <div className="selection-ai-bar" role="toolbar" aria-label="AI 快捷操作">
      <span className="selection-ai-bar-label">AI</span>
      <span className="selection-ai-bar-meta">全文</span>
      <span className="selection-ai-bar-divider" aria-hidden="true" />
      {labels.map(({ id, label }) => (
        <button key={id} type="button" className="selection-ai-bar-btn">
          {label}
        </button>
      ))}
    </div>
  );
}
