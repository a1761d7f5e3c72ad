import { OPEN_FILE_EVENT } from "../native/events";
import { useNativeEvent } from "./useNativeEvent";

// The first path of a hand-over payload, or null when there is none.
export function firstOpenedPath(payload: unknown): string | null {
  if (!Array.isArray(payload)) return null;
  const first: unknown = payload[0];
  return typeof first === "string" && first !== "" ? first : null;
}

// Subscribes once `enabled` turns true and stays subscribed while mounted.
export function useOpenFileEvents(enabled: boolean, onOpen: (path: string) => unknown): void {
  useNativeEvent<unknown>(OPEN_FILE_EVENT, enabled, (payload) => {
    const path = firstOpenedPath(payload);
    if (path !== null) void onOpen(path);
  });
}
