// Tab and Shift+Tab go round the page's controls. Past the last one WebKit hands the focus to
// the web view widget itself, a stop with no name that shows nothing; the page keeps it instead.

const focusableSelector =
  'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

/** Where Tab goes instead of leaving the page, or null where the page's own order holds:
 * forwards from the last control to the first, backwards from the first (or from no control)
 * to the last. */
export function wrappedTabTarget<T>(
  controls: readonly T[],
  focused: unknown,
  backwards: boolean,
): T | null {
  const first = controls[0];
  const last = controls.at(-1);
  if (first === undefined || last === undefined) return null;
  if (backwards) return focused === first || !controls.includes(focused as T) ? last : null;
  return focused === last ? first : null;
}

// The controls that Tab stops at, in document order: those drawn and not taken out of the order.
function tabStops(root: Document): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(focusableSelector)].filter(
    (element) => element.tabIndex >= 0 && element.getClientRects().length > 0,
  );
}

/** Keeps Tab inside the page from now on; the result stops it. */
export function keepTabInPage(page: Window): () => void {
  const onKeyDown = (event: KeyboardEvent): void => {
    if (event.key !== "Tab" || event.defaultPrevented || event.altKey || event.ctrlKey) return;
    const target = wrappedTabTarget(
      tabStops(page.document),
      page.document.activeElement,
      event.shiftKey,
    );
    if (!target) return;
    event.preventDefault();
    target.focus();
  };
  page.addEventListener("keydown", onKeyDown);
  return () => page.removeEventListener("keydown", onKeyDown);
}
