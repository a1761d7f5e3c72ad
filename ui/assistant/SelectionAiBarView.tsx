// The assistant's toolbar as drawn: its label, what it works on, and a button for each action.
// `onPress` is left out where the bar is only a picture (the start-up's drawing).
import { aiActions, CUSTOM_ACTION, CUSTOM_ACTION_LABEL } from "./aiActions";

const buttons = [
  ...aiActions.map(({ id, label }) => ({ id, label })),
  { id: CUSTOM_ACTION, label: CUSTOM_ACTION_LABEL },
];

export interface SelectionAiBarViewProps {
  meta: string;
  onPress?: (action: string) => void;
}

export function SelectionAiBarView({ meta, onPress }: SelectionAiBarViewProps) {
  return (
    <div className="selection-ai-bar" role="toolbar" aria-label="AI 快捷操作">
      <span className="selection-ai-bar-label">AI</span>
      <span className="selection-ai-bar-meta">{meta}</span>
      <span className="selection-ai-bar-divider" aria-hidden="true" />
      {buttons.map(({ id, label }) => (
        <button
          key={id}
          type="button"
          className="selection-ai-bar-btn"
          // Keeps the editor's selection: a press on the bar must not take the focus.
          onMouseDown={onPress && ((event) => event.preventDefault())}
          onClick={onPress && (() => onPress(id))}
        >
          {label}
        </button>
      ))}
    </div>
  );
}
