// The sign-in page in the browser: its form read from the page as the service serves it, its
// hidden fields kept, the fields a person types filled in, and the form sent as a browser does.
import type { Element, Root } from "hast";
import { fromHtml } from "hast-util-from-html";
import { visit } from "unist-util-visit";

function firstForm(page: Root): Element {
  let form: Element | undefined;
  visit(page, "element", (element) => {
    if (form === undefined && element.tagName === "form") form = element;
  });
  if (form === undefined) throw new Error("the sign-in page has no form");
  return form;
}

function inputsOf(form: Element): Element[] {
  const inputs: Element[] = [];
  visit(form, "element", (element) => {
    if (element.tagName === "input") inputs.push(element);
  });
  return inputs;
}

/** Opens the sign-in page at `url`, types `typed` into its fields and submits the form. */
export async function signInAtPage(url: string, typed: Record<string, string>): Promise<Response> {
  const page = await fetch(url);
  if (page.status !== 200) throw new Error(`the sign-in page answered ${page.status}`);
  const form = firstForm(fromHtml(await page.text()));
  const fields = new URLSearchParams();
  const left = new Set(Object.keys(typed));
  for (const input of inputsOf(form)) {
    const name = String(input.properties.name ?? "");
    if (name === "") continue;
    fields.append(name, typed[name] ?? String(input.properties.value ?? ""));
    left.delete(name);
  }
  if (left.size > 0) throw new Error(`the sign-in form has no field ${[...left].join(", ")}`);
  return fetch(new URL(String(form.properties.action ?? ""), url), {
    method: String(form.properties.method ?? "get").toUpperCase(),
    // The page's referrer policy is "no-referrer": its form posts with an opaque origin.
    headers: { Origin: "null" },
    body: fields,
  });
}
