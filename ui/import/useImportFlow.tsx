// The import flow as the shell mounts it: the drop subscription with its overlay state, and
// the import dialog for a dropped file or for the picker.
import { useState, type ReactNode } from "react";
import { handleDroppedMarkdown, handleImport, type ImportHost } from "./importFlow";
import { importTitleOf, type ImportKind } from "./importPaths";
import { ImportOrganizeDialog } from "./ImportOrganizeDialog";
import { useFileDropImport } from "./useFileDropImport";

export interface ImportFlowOptions {
  host: ImportHost;
  // Drops are taken while a configuration and a vault are known.
  enabled: boolean;
  aiAvailable: boolean;
  refreshAiAvailable: () => void;
}

export interface ImportFlow {
  fileDropActive: boolean;
  fileDropKind: ImportKind | null;
  // The sidebar's "导入整理" (no path) and a dropped structured file.
  openImportDialog: (droppedPath: string | null) => void;
  dialog: ReactNode;
}

export function useImportFlow({ host, enabled, aiAvailable, refreshAiAvailable }: ImportFlowOptions): ImportFlow {
  const [drop, setDrop] = useState<{ active: boolean; kind: ImportKind | null }>({ active: false, kind: null });
  const [importOpen, setImportOpen] = useState(false);
  const [importSourcePath, setImportSourcePath] = useState<string | null>(null);

  const openImportDialog = (droppedPath: string | null) => {
    refreshAiAvailable();
    setImportSourcePath(droppedPath);
    setImportOpen(true);
  };

  useFileDropImport({
    enabled,
    onActiveChange: (active, kind) => setDrop({ active, kind }),
    onDropMarkdown: (paths) => {
      const { config, vaultPath } = host;
      if (config && vaultPath) void handleDroppedMarkdown(host, paths, config, vaultPath);
    },
    onDropStructured: (path) => openImportDialog(path),
  });

  const dialog = (
    <ImportOrganizeDialog
      open={importOpen}
      aiAvailable={aiAvailable}
      fileName={importSourcePath ? importTitleOf(importSourcePath) : null}
      onClose={() => {
        setImportOpen(false);
        setImportSourcePath(null);
      }}
      // The path as it was when the dialog was shown; the choice closes the dialog after.
      onChoose={(mode) => void handleImport(host, mode, importSourcePath)}
    />
  );

  return { fileDropActive: drop.active, fileDropKind: drop.kind, openImportDialog, dialog };
}
