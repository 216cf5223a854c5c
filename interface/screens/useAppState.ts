import { useLayoutEffect, useState } from "preact/hooks";
import type { AppState } from "../model/appState";

/** What the screens need of the application model to follow its state. */
export interface AppStateSource {
  readonly state: AppState;
  subscribe(listener: () => void): () => void;
}

/**
 * The model's current state, drawn again after each change. The state is a new object on every
 * change, so an unchanged one draws nothing.
 */
export function useAppState(source: AppStateSource): AppState {
  const [state, setState] = useState(source.state);
  useLayoutEffect(() => {
    const follow = (): void => setState(source.state);
    // A change between the first drawing and this subscription is not lost.
    follow();
    return source.subscribe(follow);
  }, [source]);
  return state;
}
