import { StrictMode } from "react";
import { createRoot, type Root } from "react-dom/client";
import "../styles/fonts.css";
import "../styles/tokens.css";
import "../styles/base.css";
import "../styles/layout.css";
import "../styles/dialogs.css";
import "../styles/settings.css";
import { ShellRoot } from "./ShellRoot";
import { initTheme } from "./theme";
import { ThemeProvider } from "./ThemeProvider";

// Applies the stored theme before the first render, so that the first frame has it.
export function bootstrapUi(container: HTMLElement | null = document.getElementById("root")): Root {
  initTheme();
  if (!container) throw new Error('missing element "#root"');
  const root = createRoot(container);
  root.render(
    <StrictMode>
      <ThemeProvider>
        <ShellRoot />
      </ThemeProvider>
    </StrictMode>,
  );
  return root;
}
