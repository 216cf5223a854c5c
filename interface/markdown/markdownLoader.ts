// The Markdown renderer is over half of the interface's script and no first screen needs it,
// so it is a chunk of its own: fetched once the first screen has painted, or as soon as an
// answer is shown before then, and kept from then on.
type Renderer = typeof import("./growingAnswer");

let loaded: Renderer | null = null;
let loading: Promise<Renderer> | null = null;

export function loadMarkdown(): Promise<Renderer> {
  loading ??= import("./growingAnswer").then(
    (renderer) => (loaded = renderer),
    (failure: unknown) => {
      loading = null; // the next answer shown asks again
      throw failure;
    },
  );
  return loading;
}

/** The renderer when it has arrived, else null. */
export function loadedMarkdown(): Renderer | null {
  return loaded;
}
