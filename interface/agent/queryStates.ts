// The per-thread agent states as the screens read them.

import type { LiveMessage, QueryState } from "./types";

/** The state of a thread the agent has not heard of. */
export const defaultQueryState: QueryState = Object.freeze({
  status: "idle",
  messages: Object.freeze([]),
  pendingApproval: null,
});

/**
 * The per-thread states, changed in place between two hand-outs: a burst of messages copies
 * the map, and a thread's messages, once until someone reads them again. Nothing handed out
 * changes afterwards, so readers may compare states by reference.
 */
export class QueryStates {
  private map = new Map<string, QueryState>();
  private handedOut = true;
  // Message arrays made since the last hand-out, by thread: still ours to append to.
  private readonly ownMessages = new Map<string, LiveMessage[]>();

  /** The states as they are now, for readers outside; from here on they stay as they are. */
  handOut(): ReadonlyMap<string, QueryState> {
    this.handedOut = true;
    this.ownMessages.clear();
    return this.map;
  }

  /** The states as they are now, for reading inside only: they may still change. */
  get current(): ReadonlyMap<string, QueryState> {
    return this.map;
  }

  /** The thread's state, the default one when it has none; stores nothing. */
  latest(id: string): QueryState {
    return this.map.get(id) ?? defaultQueryState;
  }

  set(id: string, state: QueryState): void {
    this.writable().set(id, state);
  }

  delete(id: string): void {
    this.writable().delete(id);
  }

  /** Sets the thread to `state` with `messages` added after its own. */
  append(id: string, state: QueryState, messages: readonly LiveMessage[]): void {
    let own = this.ownMessages.get(id);
    if (own !== state.messages) {
      own = [...state.messages];
      this.ownMessages.set(id, own);
    }
    own.push(...messages);
    this.set(id, { ...state, messages: own });
  }

  private writable(): Map<string, QueryState> {
    if (this.handedOut) {
      this.map = new Map(this.map);
      this.handedOut = false;
    }
    return this.map;
  }
}
