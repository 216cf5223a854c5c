// The page's entry: starts the session objects and draws the screens into the root element.
import { h, render } from "preact";
import { startApp } from "./app";
import { onDragDrop } from "./host";
import { App } from "./screens/App";

const app = startApp();
const root = document.getElementById("root");
if (root) render(h(App, { model: app.model, dragDrop: onDragDrop }), root);
window.addEventListener("pagehide", () => app.tearDown());
