// The interface's root: creates the agent session with its notifier, the thread store and the
// account session, starts each on its own, and joins them in the application model that the
// screens draw.
import { AccountSession } from "./account/accountSession";
import { AgentNotifier } from "./agent/agentNotifier";
import { QueryController } from "./agent/queryController";
import { spawnSidecar } from "./agent/sidecarChannel";
import { serviceBaseUrl } from "./config";
import { afterFirstScreen } from "./firstScreen";
import * as host from "./host";
import { hostFiles } from "./hostFiles";
import { ignore } from "./lib/ignore";
import { systemTimers } from "./lib/timers";
import { loadMarkdown } from "./markdown/markdownLoader";
import { AppModel } from "./model/appModel";
import { ConversationStore } from "./threads/conversationStore";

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
    // A tray that did not take the status keeps the one it showed.
    trayStatus: (status) => void host.setTrayStatus(status).catch(ignore),
  });
  const notifier = new AgentNotifier(controller, {
    permissionState: host.notificationPermissionState,
    isPermissionGranted: host.isNotificationPermissionGranted,
    requestPermission: host.requestNotificationPermission,
    notify: host.sendNotification,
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
      onExitRequested: host.onExitRequested,
      exitReady: host.exitReady,
    },
    now: Date.now,
  });
  model.start();

  void notifier.start();
  void store.start();
  void account.start();
  // Neither the agent's runtime nor the Markdown renderer is needed to paint the first screen;
  // started once that screen is on view, they no longer compete with WebKit's own start.
  const stopWaiting = afterFirstScreen(model, () => {
    void controller.start();
    void loadMarkdown().catch(ignore); // an answer shown later asks again
  });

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
      notifier.dispose();
      controller.tearDown();
    },
  };
}
