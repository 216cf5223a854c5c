// The interface's root: creates the agent session with its notifier, the thread store and the
// account session, starts each on its own, and joins them in the application model that the
// screens draw.
import { AccountSession } from "./account/accountSession";
import { AgentNotifier } from "./agent/agentNotifier";
import { QueryController } from "./agent/queryController";
import { spawnSidecar } from "./agent/sidecarChannel";
import { onDragDrop, type DragDropEvent } from "./host/events";
import type { HostEventSource } from "./host/ports";
import {
  agentHost,
  notificationHost,
  openUrl,
  secretStore,
  setTrayStatus,
  sidecarProcessHost,
  windowHost,
} from "./host/sessionPorts";
import { serviceBaseUrl } from "./lib/config";
import { afterFirstScreen } from "./firstScreen";
import { hostFiles } from "./host/files";
import { ignore } from "./lib/ignore";
import { systemTimers } from "./lib/timers";
import { pageRenderer } from "./markdown/pageRenderer";
import { loadConversationScreen } from "./screens/thread/conversationScreenLoader";
import { AppModel } from "./model/appModel";
import { ConversationStore } from "./threads/conversationStore";

export interface App {
  controller: QueryController;
  store: ConversationStore;
  account: AccountSession;
  model: AppModel;
  /** Files dragged over the window, for the input bar. */
  dragDrop: HostEventSource<DragDropEvent>;
  /** Opens a link of an answer in the user's browser. */
  openLink(url: string): void;
  tearDown(): void;
}

const randomUUID = (): string => crypto.randomUUID();

export function startApp(): App {
  const controller = new QueryController({
    host: agentHost,
    spawnSidecar: () => spawnSidecar(sidecarProcessHost),
    serviceBaseUrl,
    now: Date.now,
    random: Math.random,
    // A tray that did not take the status keeps the one it showed.
    trayStatus: (status) => void setTrayStatus(status).catch(ignore),
  });
  const notifier = new AgentNotifier(controller, notificationHost);
  const store = new ConversationStore({
    files: hostFiles,
    timers: systemTimers,
    now: Date.now,
    randomUUID,
  });
  const account = new AccountSession({
    secrets: secretStore,
    files: hostFiles,
    fetch: (url, request) => fetch(url, request),
    openUrl,
    randomUUID,
    timers: systemTimers,
    serviceBaseUrl,
  });

  // The model also keeps the agent's command list warm while a token is known.
  const model = new AppModel({
    agent: controller,
    store,
    account,
    host: windowHost,
    now: Date.now,
  });
  model.start();

  void notifier.start();
  void store.start();
  void account.start();
  // Neither the agent's runtime, the Markdown renderer nor the thread's screen is needed to paint
  // the first screen; started once that screen is on view, they no longer compete with WebKit's
  // own start.
  const stopWaiting = afterFirstScreen(model, () => {
    void controller.start();
    pageRenderer.start();
    void loadConversationScreen();
  });

  return {
    controller,
    store,
    account,
    model,
    dragDrop: onDragDrop,
    // A link that cannot be opened is left alone: the window never navigates to it either way.
    openLink: (url) => void openUrl(url).catch(ignore),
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
