// Reading and using the page the way a person does: typing, clicking, reading rows.
import { By, Key } from "selenium-webdriver";
import type { Kestul } from "./kestul.js";
import { until } from "./x11.js";

export async function ask(app: Kestul, prompt: string): Promise<void> {
  const input = await app.driver.findElement(By.css(".input-row input"));
  await input.sendKeys(prompt, Key.ENTER);
}

export async function status(app: Kestul): Promise<string> {
  const found = await app.driver.findElements(By.css(".thread-status"));
  return found.length ? found[0]!.getText() : "";
}

export async function rows(app: Kestul): Promise<{ kind: string; text: string; tool: string }[]> {
  return (await app.driver.executeScript(
    `return [...document.querySelectorAll(".thread-row")].map((row) => ({
       kind: row.className.replace(/^thread-row thread-|-row$/g, ""),
       text: row.textContent,
       tool: row.dataset.tool || "",
     }));`,
  )) as { kind: string; text: string; tool: string }[];
}

export function untilStatus(app: Kestul, wanted: string): Promise<string> {
  return until(
    () => status(app),
    (s) => s === wanted,
    `status ${wanted}`,
    15_000,
  );
}

export async function decide(app: Kestul, decision: string): Promise<void> {
  const button = await app.driver.findElement(
    By.css(`.approval-button[data-decision="${decision}"]`),
  );
  await button.click();
}
