import { useEffect, useRef, useState, type FormEvent } from "react";
import { Modal } from "../layout/Modal";

export type FormulaKind = "inline" | "block";

export const formulaDialogTexts: Record<
  FormulaKind,
  { title: string; hint: string; placeholder: string; submit: string }
> = {
  inline: {
    title: "插入行内公式",
    hint: "输入 LaTeX，将嵌入当前段落（保存为 $...$）",
    placeholder: "E = mc^2",
    submit: "插入",
  },
  block: {
    title: "插入公式块",
    hint: "输入 LaTeX，将独立成行（保存为 $$...$$）",
    placeholder: "\\sum_{i=1}^{n} x_i",
    submit: "插入",
  },
};

export interface FormulaDialogProps {
  open: boolean;
  kind: FormulaKind;
  defaultLatex: string;
  onClose: () => void;
  onSubmit: (latex: string) => void;
}

export function FormulaDialog({ open, kind, defaultLatex, onClose, onSubmit }: FormulaDialogProps) {
  const [latex, setLatex] = useState(defaultLatex);
  const areaRef = useRef<HTMLTextAreaElement>(null);
  const texts = formulaDialogTexts[kind];

  useEffect(() => {
    if (!open) return;
    setLatex(defaultLatex);
    const area = areaRef.current;
    if (area) {
      area.value = defaultLatex;
      area.focus();
      area.select();
    }
  }, [open, kind, defaultLatex]);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const trimmed = latex.trim();
    if (!trimmed) return;
    onSubmit(trimmed);
    onClose();
  };

  return (
    <Modal
      open={open}
      onClose={onClose}
      panelClassName="modal-panel-wide formula-dialog"
      labelledBy="formula-dialog-title"
    >
      <form onSubmit={submit}>
        <h2 id="formula-dialog-title" className="modal-title">
          {texts.title}
        </h2>
        <p className="modal-hint">{texts.hint}</p>
        <textarea
          ref={areaRef}
          className="modal-textarea"
          rows={kind === "inline" ? 2 : 4}
          spellCheck={false}
          autoComplete="off"
          autoCorrect="off"
          autoCapitalize="off"
          placeholder={texts.placeholder}
          value={latex}
          onChange={(event) => setLatex(event.target.value)}
        />
        <div className="modal-actions">
          <button type="button" className="btn btn-secondary" onClick={onClose}>
            取消
          </button>
          <button type="submit" className="btn btn-primary">
            {texts.submit}
          </button>
        </div>
      </form>
    </Modal>
  );
}
