import { installLinkOpener } from "./opener";
import { installOpeningGuard } from "./startup/openingGuard";
import { startStartupReads } from "./startup/startupReads";

// The start-up's reads go out before the rest of the page is fetched: the native side
// answers them while the page's script loads. The last note is drawn from their answers
// before the rest of the script runs (running it holds the page for a few hundred
// milliseconds); React then builds the shell and the editor under the drawing.
installOpeningGuard();
const startupReads = startStartupReads();
installLinkOpener();
import("./startup/startupPreview")
  .then(({ showStartupPreview }) => showStartupPreview(startupReads))
  .catch(() => undefined)
  .then(() => import("./bootstrap"))
  .then(
    ({ bootstrapUi }) => bootstrapUi(undefined, startupReads),
    (reason: unknown) => console.error("the page failed to load:", reason),
  );
