import { useEffect } from "preact/hooks";
import { LiveRegions } from "./LiveRegions";
import { ignore } from "../lib/ignore";
import type { AppModel } from "../model/appModel";
import type { DragDropEvent } from "../host/events";
import type { HostEventSource } from "../host/ports";
import { conversationView, queryStatusOf } from "../model/stateSelectors";
import { AllThreadsScreen } from "./AllThreadsScreen";
import { HomeScreen } from "./HomeScreen";
import { LoadingScreen } from "./LoadingScreen";
import { SettingsScreen } from "./SettingsScreen";
import { WelcomeScreen } from "./WelcomeScreen";
import { keepTabInPage } from "./tabCycle";
import { useConversationScreen } from "./thread/conversationScreenLoader";
import { useScrollFollower } from "./thread/useScrollFollower";
import { useAppState } from "./useAppState";

interface AppProps {
  model: AppModel;
  /** Files dragged over the window, for the input bar on view. */
  dragDrop?: HostEventSource<DragDropEvent>;
  /** Hands a link from an answer to the system's default handler. */
  openLink?: (url: string) => void;
}

/** The window's root: draws the screen on view and hands the model each key, click and report. */
export function App({ model, dragDrop, openLink = ignore }: AppProps) {
  const state = useAppState(model);
  // The follower outlives the thread's screen, so that its flag keeps its value between threads.
  const follower = useScrollFollower(state.history, state.thread?.liveMessages);
  const ConversationScreen = useConversationScreen();

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent): void => {
      if (event.key === "Escape" && !event.isComposing && model.escape()) event.preventDefault();
    };
    window.addEventListener("keydown", onKeyDown);
    const stopKeepingTab = keepTabInPage(window);
    return () => {
      window.removeEventListener("keydown", onKeyDown);
      stopKeepingTab();
    };
  }, [model]);

  const openThread = (id: string): void => void model.openThread(id);
  const submit = (text: string, paths: string[]): void => void model.submit(text, paths);
  const back = (): void => model.back();
  const togglePin = (): void => model.togglePin();
  const setFileCount = (count: number): void => model.setAttachedFileCount(count);
  const setSlashMenuHeight = (height: number): void => model.setSlashMenuHeight(height);

  return (
    <>
      {screenOnView()}
      <LiveRegions announcements={state.announcements} />
    </>
  );

  function screenOnView() {
    switch (state.onView) {
      case "loading":
        return <LoadingScreen />;
      case "welcome":
        return (
          <WelcomeScreen
            waitingForBrowser={state.waitingForBrowser}
            unanswered={state.signInUnanswered}
            onSignIn={() => void model.beginSignIn()}
            onCancelSignIn={() => model.cancelSignIn()}
          />
        );
      case "settings":
        return (
          <SettingsScreen
            conversationCount={state.conversations.length}
            onBack={back}
            onSignOut={() => void model.signOut()}
            onSignOutEverywhere={() => model.signOutEverywhere()}
            onDeleteAllConversations={() => model.deleteAllConversations()}
          />
        );
      case "all-conversations":
        return (
          <AllThreadsScreen
            conversations={state.conversations}
            onSelect={openThread}
            onBack={back}
          />
        );
      case "conversation": {
        const view = conversationView(state);
        if (!view || !ConversationScreen) return null;
        return (
          // A fresh screen, with an empty input bar, for each thread opened.
          <ConversationScreen
            key={view.thread.id}
            view={view}
            actions={model}
            onOpenLink={openLink}
            follower={follower}
            dragDrop={dragDrop}
          />
        );
      }
      case "home":
        return (
          <HomeScreen
            pinned={state.pinned}
            availableCommands={state.availableCommands}
            conversations={state.conversations}
            activeQueryIds={state.activeQueryIds}
            getRunStatus={(id) => queryStatusOf(state, id)}
            seedFiles={state.seedFiles}
            onSubmit={submit}
            onTogglePin={togglePin}
            onShowSettings={() => model.showSettings()}
            onFileCountChange={setFileCount}
            onSlashMenuHeightChange={setSlashMenuHeight}
            onSeedConsumed={() => model.seedsConsumed()}
            onOpenThread={openThread}
            onShowAllThreads={() => model.showAllThreads()}
            dragDrop={dragDrop}
          />
        );
    }
  }
}
