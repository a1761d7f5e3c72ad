import { useCallback, useEffect, useState } from "react";
import { loadAiAvailable } from "../assistant/aiAvailable";

// Whether the assistant may be offered, asked again on mounting and whenever the settings
// dialog opens or closes. A failed load keeps the last answer.
export function useAiAvailable(settingsOpen: boolean): [boolean, () => void] {
  const [available, setAvailable] = useState(false);
  const refresh = useCallback(() => {
    loadAiAvailable().then(setAvailable, () => undefined);
  }, []);
  useEffect(refresh, [settingsOpen, refresh]);
  return [available, refresh];
}
