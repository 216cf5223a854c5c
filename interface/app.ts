// The interface's root: creates the agent session, the thread store and the account session,
// starts each on its own, and joins them in the application model that the screens draw.
import * as host from "./host";
import { serviceBaseUrl } from "./config";
import { hostFiles } from "./hostFiles";
import { AccountSession } from "./session/accountSession";
import { AppModel } from "./session/appModel";
import { ConversationStore } from "./session/conversationStore";
import { QueryController } from "./session/queryController";
import { spawnSidecar } from "./session/sidecarChannel";
import { systemTimers } from "./session/timers";
import { afterFirstScreen } from "./afterFirstScreen";

export interface App {
  controller: QueryController;
  store: ConversationStore;
  account: AccountSession;
  model: AppModel;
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

  // The model also keeps the agent's command list warm while a token is known.
  const model = new AppModel({
    agent: controller,
    store,
    account,
    host: {
      resizeWindow: host.resizeWindow,
      setPinned: host.setPinned,
      hideWindow: host.hideWindow,
      onWindowFocus: host.onWindowFocus,
      onScreenshotCaptured: host.onScreenshotCaptured,
      onDragDrop: host.onDragDrop,
    },
    now: Date.now,
  });
  model.start();

  void store.start();
  void account.start();
  // The agent's runtime is not needed to paint the first screen; started once that screen is
  // on view, it no longer competes with WebKit's own start for the cores.
  const stopWaiting = afterFirstScreen(model, () => void controller.start());

  return {
    controller,
    store,
    account,
    model,
    tearDown() {
      stopWaiting();
      model.dispose();
      account.dispose();
      store.dispose();
      controller.tearDown();
    },
  };
}
