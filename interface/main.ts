// The page's entry.
import { startApp } from "./app";
import { mountPlainView } from "./view/plainView";

const app = startApp();
const root = document.getElementById("root");
if (root) mountPlainView(root, app);
window.addEventListener("pagehide", () => app.tearDown());
