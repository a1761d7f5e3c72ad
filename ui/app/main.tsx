import { installLinkOpener } from "./opener";
import { startStartupReads } from "./startupReads";

// The start-up's reads go out before the rest of the page is fetched: the native side
// answers them while the page's script loads and React builds the shell.
const startupReads = startStartupReads();
installLinkOpener();
import("./bootstrap").then(
  ({ bootstrapUi }) => bootstrapUi(undefined, startupReads),
  (reason: unknown) => console.error("the page failed to load:", reason),
);
