import { createRoot } from "react-dom/client";
import { installLinkOpener } from "./opener";

installLinkOpener();
createRoot(document.getElementById("root")!).render(<main>Scrivlet · Inkforge</main>);
