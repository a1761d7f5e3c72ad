// The requests for the assistant (a button of its bar, a "/" item, the tree's summary) and the
// one controller that answers them while it is mounted.

/** Where a request for the assistant was raised. */
export type AiAssistSource = "selection" | "slash" | "context-menu";

/** One request for the assistant. */
export interface AiAssistTrigger {
  action: string;
  source?: AiAssistSource;
  markdown?: string;
  selection?: string;
  noteTitle?: string;
  instruction?: string;
  onExternalApply?: (text: string) => void;
}

export interface AssistRequests {
  /** The controller's handler; a request without one does nothing. */
  requestAssist: ((trigger: AiAssistTrigger) => void) | null;
  trigger(trigger: AiAssistTrigger): void;
}

export function createAssistRequests(): AssistRequests {
  const requests: AssistRequests = {
    requestAssist: null,
    trigger(trigger) {
      requests.requestAssist?.(trigger);
    },
  };
  return requests;
}

/** The page's one channel of requests for the assistant. */
export const assistRequests: AssistRequests = createAssistRequests();
