// The thread's screen (the thread view, its reply bar, the approval card) draws nothing of the
// first screen, so it is a chunk of its own: it loads once the first screen has been painted,
// or when a thread is opened before that.
import { useEffect, useState } from "preact/hooks";

type ConversationScreenModule = typeof import("../ConversationScreen");

let loaded: ConversationScreenModule | undefined;
let loading: Promise<ConversationScreenModule> | undefined;

/** Loads the thread's screen, once. */
export function loadConversationScreen(): Promise<ConversationScreenModule> {
  loading ??= import("../ConversationScreen").then((module) => (loaded = module));
  return loading;
}

/** The thread's screen, or undefined until it has loaded: the caller is drawn again then. */
export function useConversationScreen():
  | ConversationScreenModule["ConversationScreen"]
  | undefined {
  const [module, setModule] = useState(loaded);
  useEffect(() => {
    if (!module) void loadConversationScreen().then(setModule);
  }, [module]);
  return module?.ConversationScreen;
}
