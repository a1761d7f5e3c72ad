import { useState } from "react";
import { useAppLifecycleEvents } from "./lifecycle";
import { loadPreferences, savePreferences, type EditorPreferences } from "../dialogs/preferences";
import { SettingsDialog, NO_VAULT_LABEL } from "../dialogs/SettingsDialog";
import { ShellLayout } from "../layout/ShellLayout";
import { useSidebarWidth } from "../layout/sidebarWidth";
import { NO_NOTE_TEXT } from "../layout/toolbarStatus";

// The page's root until the application controller takes its place: the full layout with
// nothing opened. It already answers the tray's quit, so the program ends through the page.
export function ShellRoot() {
  const { sidebarWidth, startResize } = useSidebarWidth();
  const [preferences, setPreferences] = useState<EditorPreferences>(loadPreferences);
  const [settingsOpen, setSettingsOpen] = useState(false);

  useAppLifecycleEvents({ onHide: () => undefined, onPrepareExit: () => undefined });

  return (
    <ShellLayout
      sidebarWidth={sidebarWidth}
      startResize={startResize}
      toolbarStatus={NO_NOTE_TEXT}
      onOpenSettings={() => setSettingsOpen(true)}
      banner={null}
      onDismissBanner={() => undefined}
      editor={null}
      dialogs={
        <SettingsDialog
          open={settingsOpen}
          vaultPath=""
          vaultLabel={NO_VAULT_LABEL}
          preferences={preferences}
          onClose={() => setSettingsOpen(false)}
          onSave={(next) => {
            savePreferences(next);
            setPreferences(next);
          }}
          onChangeVault={() => undefined}
        />
      }
    />
  );
}
