import { installLinkOpener } from "./opener";
import { startStartupReads } from "./startupReads";

// The start-up's reads go out before the rest of the page is fetched: the native side
// answers them while the page's script loads and React builds the shell. The last note is
// drawn from their answers as soon as they are in, over the page React is still building.
const startupReads = startStartupReads();
installLinkOpener();
Promise.all([import("./bootstrap"), import("./startupPreview")]).then(
  ([{ bootstrapUi }, { showStartupPreview }]) => {
    showStartupPreview(startupReads);
    bootstrapUi(undefined, startupReads);
  },
  (reason: unknown) => console.error("the page failed to load:", reason),
);
