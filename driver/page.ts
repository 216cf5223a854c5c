// Reading and using the page the way a person does: typing, clicking, reading rows.
import { By, Key } from "selenium-webdriver";
import type { Kestul } from "./kestul.js";
import { until } from "./until.js";

export interface Row {
  kind: "user" | "assistant" | "tool_use" | "error";
  text: string;
}

/** The start of a page script that reads drawn colours: it defines `tokenColour(token)`, the
 * colour that a token of the look (such as "--te-orange") is drawn in, as getComputedStyle
 * writes colours. */
export const tokenColours = `const tokenColour = (token) => {
  const probe = document.createElement("div");
  probe.style.color = "var(" + token + ")";
  document.body.append(probe);
  const colour = getComputedStyle(probe).color;
  probe.remove();
  return colour;
};`;

export interface FocusLook {
  /** The control: a decision's name, else its class. */
  control: string;
  /** Whether the page takes the focus for the keyboard's (:focus-visible). */
  keyboard: boolean;
  /** The outline's style and width. */
  outline: string;
  /** The outline's colour: the accent, another, or the control's own background's, unseen. */
  colour: "accent" | "other" | "unseen";
}

/** The control that has the focus, and its outline as drawn. */
export function focusLook(app: Kestul): Promise<FocusLook> {
  return app.driver.executeScript<FocusLook>(
    `${tokenColours}
     const accent = tokenColour("--te-orange");
     const focused = document.activeElement;
     const style = getComputedStyle(focused);
     return {
       control: focused.dataset.decision ?? focused.className,
       keyboard: focused.matches(":focus-visible"),
       outline: style.outlineStyle + " " + style.outlineWidth,
       colour: style.outlineColor === style.backgroundColor ? "unseen"
         : style.outlineColor === accent ? "accent" : "other",
     };`,
  );
}

/** Types into the input bar on view and presses Enter. */
export async function ask(app: Kestul, prompt: string): Promise<void> {
  const input = await app.driver.findElement(By.css(".input-bar input"));
  await input.sendKeys(prompt, Key.ENTER);
}

/** The rows of the open thread, stored ones first. */
export async function rows(app: Kestul): Promise<Row[]> {
  return (await app.driver.executeScript(
    `const kinds = [["thread-msg-user", "user"], ["thread-msg-assistant", "assistant"],
                    ["thread-tool-row", "tool_use"], ["thread-error-row", "error"]];
     // A user row's text without its age, an error row's without its code.
     const textOf = (row) =>
       (row.querySelector(".thread-msg-body") || row.querySelector(".thread-error-code + *") || row)
         .textContent;
     return [...document.querySelectorAll(".thread-list > *")].map((row) => ({
       kind: (kinds.find(([name]) => row.classList.contains(name)) || [, "?"])[1],
       text: row.classList.contains("thread-msg-user") && !row.querySelector(".thread-msg-body")
         ? ""
         : textOf(row),
     }));`,
  )) as Row[];
}

/** Waits until the open thread's rows satisfy `holds`; answers them. */
export function untilRows(
  app: Kestul,
  holds: (rows: Row[]) => boolean,
  what: string,
): Promise<Row[]> {
  return until(() => rows(app), holds, what, 15_000);
}

/** Whether the agent works on the thread on view: the stop button replaces the idle actions. */
export async function working(app: Kestul): Promise<boolean> {
  return (await app.driver.findElements(By.css(".stop-button"))).length > 0;
}

/** The number of elements on view that `css` selects. */
export async function count(app: Kestul, css: string): Promise<number> {
  return (await app.driver.findElements(By.css(css))).length;
}

/** The text of the first element that `css` selects; empty when there is none. */
export async function textOf(app: Kestul, css: string): Promise<string> {
  return app.driver.executeScript<string>(
    "const found = document.querySelector(arguments[0]); return found ? found.textContent : '';",
    css,
  );
}

export async function click(app: Kestul, css: string): Promise<void> {
  await app.driver.findElement(By.css(css)).click();
}

/** Clicks through the page itself. A pointer click lands where the element was when the driver
 * measured it, which a window still growing for the screen can move away from. */
export async function pageClick(app: Kestul, css: string): Promise<void> {
  await app.driver.executeScript("document.querySelector(arguments[0]).click()", css);
}

/** Answers the approval on view. Clicked in the page: the card's arrival resizes the window, and
 * a pointer click aimed while it grows can land beside the button. */
export async function decide(app: Kestul, decision: string): Promise<void> {
  await pageClick(app, `.approval-btn[data-decision="${decision}"]`);
}

/** The home screen's field: its input bar, topmost. */
export const homeField = ".spotlight-container > .input-bar:first-child input";

/** Waits for the signed-in home screen, its input bar ready for typing. */
export function untilHome(app: Kestul): Promise<number> {
  return until(
    () => count(app, homeField),
    (inputs) => inputs === 1,
    "the home screen",
  );
}

/** Whether the input bar's field has the focus in the page. */
export function fieldFocused(app: Kestul): Promise<boolean> {
  return app.driver.executeScript<boolean>(
    "return document.activeElement === document.querySelector('.input-bar input')",
  );
}

/** Waits for the field's focus, which a window just started gives it once its screen is up:
 * keys pressed before then go to no field. */
export function untilFieldFocused(app: Kestul): Promise<boolean> {
  return until(
    () => fieldFocused(app),
    (focused) => focused,
    "the field's focus",
  );
}

/** Does `act`, and answers whether the field `css` that it brings up already had the focus when
 * its first frame was drawn: the page is asked in the frame callback that precedes that paint. */
export async function focusedInFirstFrame(
  app: Kestul,
  css: string,
  act: () => Promise<void>,
): Promise<boolean> {
  await app.driver.executeScript(
    `const css = arguments[0];
     window.firstFrameFocus = new Promise((resolve) => {
       const observer = new MutationObserver(() => {
         const field = document.querySelector(css);
         if (!field) return;
         observer.disconnect();
         requestAnimationFrame(() => resolve(document.activeElement === field));
       });
       observer.observe(document.body, { childList: true, subtree: true });
     });`,
    css,
  );
  await act();
  return app.driver.executeAsyncScript<boolean>(
    "window.firstFrameFocus.then(arguments[arguments.length - 1])",
  );
}

/** Presses `key` in whatever has the focus, as the keyboard would. */
export async function press(app: Kestul, key: string): Promise<void> {
  await app.driver.switchTo().activeElement().sendKeys(key);
}

/** The answer to the latest request: the assistant rows after the last user row, joined. */
export function latestAnswer(rows: readonly Row[]): string {
  const lastRequest = rows.map((row) => row.kind).lastIndexOf("user");
  return rows
    .slice(lastRequest + 1)
    .filter((row) => row.kind === "assistant")
    .map((row) => row.text)
    .join("");
}
