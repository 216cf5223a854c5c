// The interface's root: creates the agent session, the thread store and the account session,
// starts each on its own, and keeps the agent's command list warm while a token is known.
import * as host from "./host";
import { serviceBaseUrl } from "./config";
import { hostFiles } from "./hostFiles";
import { AccountSession } from "./session/accountSession";
import { ConversationStore } from "./session/conversationStore";
import { QueryController } from "./session/queryController";
import { spawnSidecar } from "./session/sidecarChannel";
import { systemTimers } from "./session/timers";

export interface App {
  controller: QueryController;
  store: ConversationStore;
  account: AccountSession;
  tearDown(): void;
}

const randomUUID = (): string => crypto.randomUUID();

export function startApp(): App {
  const controller = new QueryController({
    host: {
      localLlmAvailability: host.localLlmAvailability,
      localLlmGenerate: host.localLlmGenerate,
      homeDir: host.homeDir,
    },
    spawnSidecar: () =>
      spawnSidecar({
        resolveResource: host.resolveResource,
        spawnProcess: host.spawnProcess,
        writeProcess: host.writeProcess,
        killProcess: host.killProcess,
      }),
    serviceBaseUrl,
    now: Date.now,
    random: Math.random,
    // The tray icon, which would show this status, is not part of the program yet.
    trayStatus: () => {},
  });
  const store = new ConversationStore({
    files: hostFiles,
    timers: systemTimers,
    now: Date.now,
    randomUUID,
  });
  const account = new AccountSession({
    secrets: { get: host.secretGet, set: host.secretSet, delete: host.secretDelete },
    files: hostFiles,
    fetch: (url, request) => fetch(url, request),
    openUrl: host.openUrl,
    randomUUID,
    timers: systemTimers,
    serviceBaseUrl,
  });

  // Ask for the agent's commands whenever a token is known and the list is empty: at start once
  // the token is loaded, after a sign-in, and when a list is replaced by an empty one.
  let lastToken: string | null = null;
  let lastCount = 0;
  const warm = (): void => {
    const token = account.state.token;
    const count = controller.availableCommands.length;
    const changed = token !== lastToken || count !== lastCount;
    lastToken = token;
    lastCount = count;
    if (changed && token && count === 0) {
      controller.warmCommands(token).catch(() => {});
    }
  };
  const stopWarmOnAccount = account.subscribe(warm);
  const stopWarmOnCommands = controller.subscribe(warm);

  void controller.start();
  void store.start();
  void account.start();

  return {
    controller,
    store,
    account,
    tearDown() {
      stopWarmOnAccount();
      stopWarmOnCommands();
      account.dispose();
      store.dispose();
      controller.tearDown();
    },
  };
}
