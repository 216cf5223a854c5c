// kestul started through WebDriver, which only sets up what is then measured from outside:
// signed in, on its home screen, done with its start-up work, its window with the focus.
import { rmSync } from "node:fs";
import { alive, Kestul, type LaunchOptions } from "../../driver/kestul.js";
import { untilHome } from "../../driver/page.js";
import { focusedWindow } from "../../driver/x11.js";
import { until } from "../../driver/until.js";
import { descendantsOf } from "./processTree.js";
import { untilIdle } from "./settle.js";

export async function launchOnHome(options: LaunchOptions): Promise<Kestul> {
  const app = await Kestul.launch(options);
  try {
    await untilHome(app);
    await untilIdle(app.pid);
    await untilFocused(await app.window());
    return app;
  } catch (error) {
    await closeAndRemoveData(app);
    throw error;
  }
}

/** Ends the program and removes its data home, once nothing it started can write there. */
export async function closeAndRemoveData(app: Kestul): Promise<void> {
  const started = descendantsOf(app.pid);
  await app.close();
  await until(
    async () => started.filter(alive),
    (left) => left.length === 0,
    "the program's children to end",
  );
  rmSync(app.dataHome, { recursive: true, force: true });
}

/** Waits until the window holds the keyboard focus, where key presses go. */
export async function untilFocused(windowId: string): Promise<void> {
  await until(
    focusedWindow,
    (focused) => Number(focused) === Number(windowId),
    `window ${windowId} to have the focus`,
  );
}
