// Text that could not be written where it belongs goes to a recovery file in the program's
// own data folder; the user is told its full path then, and at each start until it is opened
// or removed.
import { useEffect, useRef } from "react";
import type { StatusBannerState } from "../layout/StatusBanner";
import { listRecoveryFiles, saveRecoveryCopy } from "../native/vaultCommands";

export const recoveredMessage = (file: string) => `未能写入的文字已保存到：${file}`;

export function recoveryReminder(files: readonly string[]): string {
  const more = files.length > 1 ? `（另有 ${files.length - 1} 个，在同一文件夹中）` : "";
  return `上次未能保存的文字在：${files[files.length - 1]}${more}`;
}

// The note's text kept for recovery; the file's full path.
export function rescueText(notePath: string, text: string): Promise<string> {
  return saveRecoveryCopy(notePath, text);
}

// Once the start-up is over, tells of the recovery files still there. The notice stays until
// dismissed (an error banner does not go by itself).
export function useRecoveryReminder(ready: boolean, show: (banner: StatusBannerState) => void): void {
  const told = useRef(false);
  const showRef = useRef(show);
  showRef.current = show;
  useEffect(() => {
    if (!ready || told.current) return;
    told.current = true;
    listRecoveryFiles().then(
      (files) => {
        if (files.length > 0) showRef.current({ kind: "error", message: recoveryReminder(files) });
      },
      () => undefined,
    );
  }, [ready]);
}
