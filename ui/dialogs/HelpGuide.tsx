// The toolbar's help button with its tooltip of tips, the tutorial dialog it opens, and the
// theme toggle beside it.
import { useState } from "react";
import { Modal } from "../layout/Modal";
import { useTheme } from "../layout/ThemeProvider";
import { helpSections, helpTips } from "./helpContent";
import "./noteDialogs.css";

export interface TutorialDialogProps {
  open: boolean;
  onClose: () => void;
  onOpenSample: () => void;
}

export function TutorialDialog({ open, onClose, onOpenSample }: TutorialDialogProps) {
  return (
    <Modal open={open} onClose={onClose} panelClassName="modal-panel-wide tutorial-dialog" labelledBy="tutorial-title">
      <div className="tutorial-header">
        <h2 className="modal-title" id="tutorial-title">
          使用教程
        </h2>
        <p className="tutorial-intro">
          下面是常用操作摘要。完整 LaTeX / 流程图语法与练习清单，请点底部<strong> 打开示例笔记 </strong>边看边试。
        </p>
      </div>
      <div className="tutorial-sections">
        {helpSections.map((section) => (
          <section key={section.title} className="tutorial-section">
            <h3 className="tutorial-section-title">{section.title}</h3>
            <dl className="tutorial-list">
              {section.items.map((item) => (
                <div key={item.label} className="tutorial-row">
                  <dt className="tutorial-label">
                    {item.label}
                    {item.key && <kbd className="tutorial-key">{item.key}</kbd>}
                  </dt>
                  <dd className="tutorial-detail">{item.detail}</dd>
                </div>
              ))}
            </dl>
          </section>
        ))}
      </div>
      <div className="modal-actions tutorial-actions">
        <button
          type="button"
          className="btn btn-secondary"
          onClick={() => {
            onOpenSample();
            onClose();
          }}
        >
          打开示例笔记
        </button>
        <button type="button" className="btn btn-primary" onClick={onClose}>
          知道了
        </button>
      </div>
    </Modal>
  );
}

export interface HelpGuideProps {
  onOpenSample: () => void;
}

export function HelpGuide({ onOpenSample }: HelpGuideProps) {
  const [open, setOpen] = useState(false);
  // The tip goes when the tutorial opens and stays away, the button still focused, until the
  // pointer or the focus moves on. The dialog stands beside the wrapper, not in it.
  const [quiet, setQuiet] = useState(false);
  const wake = () => {
    if (!open) setQuiet(false);
  };
  return (
    <>
      <div className={quiet ? "help-guide is-quiet" : "help-guide"} onPointerLeave={wake} onBlur={wake}>
        <button
          type="button"
          className="help-guide-btn"
          aria-label="使用教程"
          aria-describedby="help-guide-tooltip"
          onClick={() => {
            setQuiet(true);
            setOpen(true);
          }}
        >
          ?
        </button>
        <div className="help-guide-tooltip" id="help-guide-tooltip" role="tooltip">
          <div className="help-guide-tooltip-title">快速提示</div>
          <ul className="help-guide-tips">
            {helpTips.map((tip) => (
              <li key={tip}>
                <span className="help-guide-dot" aria-hidden="true">
                  ·
                </span>
                {tip}
              </li>
            ))}
          </ul>
        </div>
      </div>
      <TutorialDialog open={open} onClose={() => setOpen(false)} onOpenSample={onOpenSample} />
    </>
  );
}

const themeNames = { dark: "暗色", light: "亮色" } as const;

export function ThemeToggle() {
  const { theme, toggleTheme } = useTheme();
  const target = theme === "dark" ? "light" : "dark";
  return (
    <button
      type="button"
      className="theme-toggle"
      title={`切换为${themeNames[target]}主题`}
      aria-label={`当前${themeNames[theme]}主题，切换为${themeNames[target]}`}
      onClick={toggleTheme}
    >
      <span className="theme-toggle-icon" aria-hidden="true">
        {theme === "dark" ? "☀" : "☾"}
      </span>
      <span className="theme-toggle-label">{themeNames[target]}</span>
    </button>
  );
}
