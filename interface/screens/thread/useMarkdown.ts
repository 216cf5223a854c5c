import { useEffect, useState } from "preact/hooks";
import { loadMarkdown, loadedMarkdown } from "../../markdown/markdownLoader";

/** The Markdown renderer, or null while it is still on its way (the component draws again when
 * it arrives). */
export function useMarkdown(): ReturnType<typeof loadedMarkdown> {
  const [renderer, setRenderer] = useState(loadedMarkdown);
  useEffect(() => {
    if (renderer) return;
    let mounted = true;
    loadMarkdown().then(
      (arrived) => mounted && setRenderer(arrived),
      () => undefined, // shown as text; the next answer drawn asks again
    );
    return () => {
      mounted = false;
    };
  }, [renderer]);
  return renderer;
}
