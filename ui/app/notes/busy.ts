// The handler convention of the controller: the flag and the error line around one sequence.
import { messageOf } from "../paths";
import type { Cell, ControllerCells } from "../state";

export type Busy = (run: () => Promise<void>, flag?: Cell<boolean>) => Promise<boolean>;

export function createBusy(c: ControllerCells): Busy {
  return async function busy(run, flag = c.isLoading) {
    flag.set(true);
    c.error.set(null);
    try {
      await run();
      return true;
    } catch (reason) {
      c.error.set(messageOf(reason));
      return false;
    } finally {
      flag.set(false);
    }
  };
}
