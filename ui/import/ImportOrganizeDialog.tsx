import { Modal } from "../layout/Modal";
import type { ImportMode } from "./organizeImport";
import "./import.css";

export interface ImportOrganizeDialogProps {
  open: boolean;
  aiAvailable: boolean;
  // The title of the dropped file; none when the picker is to be used.
  fileName?: string | null;
  onClose: () => void;
  onChoose: (mode: ImportMode) => void;
}

export function ImportOrganizeDialog({ open, aiAvailable, fileName, onClose, onChoose }: ImportOrganizeDialogProps) {
  const choose = (mode: ImportMode) => {
    onChoose(mode);
    onClose();
  };
  return (
    <Modal open={open} onClose={onClose} panelClassName="import-organize-dialog" labelledBy="import-organize-title">
      <h2 id="import-organize-title" className="modal-title">
        整理并导入为笔记
      </h2>
      <p className="modal-hint">
        {fileName
          ? `即将处理「${fileName}」，请选择整理方式：`
          : "支持 txt、Word、CSV、Excel 等文件，整理后会在笔记库中新建 Markdown 笔记。"}
      </p>
      <div className="import-organize-options">
        <button type="button" className="import-organize-option" onClick={() => choose("rules")}>
          <span className="import-organize-option-title">规则整理</span>
          <span className="import-organize-option-desc">
            按固定字段模板识别（如攻略里的「特点 / 圣物 / 武器」），速度快、无需 AI
          </span>
        </button>
        <button type="button" className="import-organize-option" onClick={() => choose("ai")} disabled={!aiAvailable}>
          <span className="import-organize-option-title">AI 智能整理</span>
          <span className="import-organize-option-desc">
            {aiAvailable ? "自动归纳标题、段落与表格结构，适合格式不固定的文档" : "请先在设置中启用 AI 并配置 API Key"}
          </span>
        </button>
      </div>
      <div className="modal-actions">
        <button type="button" className="btn btn-secondary" onClick={onClose}>
          取消
        </button>
      </div>
    </Modal>
  );
}
