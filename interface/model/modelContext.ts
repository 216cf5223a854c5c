// What each part of the application model shares with the others: the parts of the program it
// follows, a way to say that the state changed, and whether the model is gone.

import type { AppModelDeps } from "./modelPorts";

export interface ModelContext {
  readonly deps: AppModelDeps;
  /** Rebuilds the state after a part changed what it holds. */
  changed(): void;
  /** Once disposed, nothing a late answer brings may change the state. */
  disposed(): boolean;
}
