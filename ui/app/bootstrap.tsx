import { StrictMode } from "react";
import { createRoot, type Root } from "react-dom/client";
import "../layout/fonts.css";
import "../layout/tokens.css";
import "../layout/base.css";
import "../layout/layout.css";
import "../layout/dialogs.css";
import "../dialogs/settings.css";
import { installDialogTabTrap } from "../dialogs/tabTrap";
import { AppShell } from "./AppShell";
import { initTheme } from "../layout/theme";
import { trackOpeningRoom } from "../layout/openingRoom";
import { ThemeProvider } from "../layout/ThemeProvider";
import { showWindow } from "../native/bridge";
import { startStartupReads, type StartupReads } from "./startup/startupReads";

// Applies the stored theme before the first render, so that the first frame has it. The
// start-up's reads are asked for first (main.tsx asks before this module is even loaded):
// the native side answers while React renders.
export function bootstrapUi(
  container: HTMLElement | null = document.getElementById("root"),
  startupReads: StartupReads = startStartupReads(),
): Root {
  initTheme();
  trackOpeningRoom();
  installDialogTabTrap();
  if (!container) throw new Error('missing element "#root"');
  const root = createRoot(container);
  root.render(
    <StrictMode>
      <ThemeProvider>
        <AppShell showWindow={showWindow} startupReads={startupReads} />
      </ThemeProvider>
    </StrictMode>,
  );
  return root;
}
