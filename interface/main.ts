// The page's entry: starts the session objects and draws the screens into the root element.
import { h, render } from "preact";
import { startApp } from "./app";
import { drawFirstScreen, firstPaintFaces } from "./firstScreen";
import { App } from "./screens/App";

const app = startApp();
const root = document.getElementById("root");
if (root) {
  // Text laid out before the embedded faces have arrived is measured with the system's faces
  // first, and finding those costs more than waiting for the embedded ones. (WebKit fetches
  // them only once the script has run; a preload link in the page's head was not reused by the
  // faces' own requests to the embedded scheme, so each face came twice.) Only the latin file of
  // each face is waited for: the others load when text on view needs them.
  const facesLoaded = Promise.all(firstPaintFaces.map((face) => document.fonts.load(face)));
  drawFirstScreen(app.model, facesLoaded, () =>
    render(h(App, { model: app.model, dragDrop: app.dragDrop, openLink: app.openLink }), root),
  );
}
window.addEventListener("pagehide", () => app.tearDown());
