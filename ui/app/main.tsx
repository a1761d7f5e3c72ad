import { bootstrapUi } from "./bootstrap";
import { installLinkOpener } from "./opener";

installLinkOpener();
bootstrapUi();
