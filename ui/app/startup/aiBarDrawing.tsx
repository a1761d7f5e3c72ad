// The assistant's bar as it shows over a note just opened (nothing selected), without the
// editor it works on: the start-up's drawing shows it where the page's own bar will be.
import { SelectionAiBarView } from "../../assistant/SelectionAiBarView";

export function AiBarDrawing() {
  return <SelectionAiBarView meta="全文" />;
}
