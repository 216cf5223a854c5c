// The window's height for what is on view: the frameless window is only as tall as its content,
// so the host is told a height for each screen.

import { chipRows } from "../input-bar/inputBarRules";
import type { ScreenName } from "./appState";

/** The input bar alone: the home screen without threads, and the loading screen. */
const BAR_HEIGHT = 72;
/** The input bar over the recent threads, at its own height. */
const BAR_OVER_THREADS_HEIGHT = 51;
const SIGNED_OUT_HEIGHT = 200;
/** The welcome screen grows by its progress bar while the browser sign-in waits. */
const WAITING_HEIGHT = 232;
/** And by a line of text when the service did not answer a sign-in. */
const UNANSWERED_HEIGHT = 226;
const RECENT_HEAD_HEIGHT = 34;
const RECENT_ROW_HEIGHT = 56;
const RECENT_ROWS = 3;
const MORE_ROW_HEIGHT = 36;
/** The settings and conversation screens. */
const PANEL_HEIGHT = 500;
const ALL_THREADS_HEIGHT = 520;
const CHIP_ROW_HEIGHT = 36;

export interface WindowHeightInputs {
  loading: boolean;
  signedIn: boolean;
  waitingForBrowser: boolean;
  signInUnanswered: boolean;
  screen: ScreenName;
  /** Entries in the thread index. */
  threadCount: number;
  attachedFileCount: number;
  /** The height of the input bar's open slash menu; 0 while it is closed. */
  slashMenuHeight: number;
}

/** The height in logical pixels; while loading, the navigated screen's (home at start). */
export function windowHeight(inputs: WindowHeightInputs): number {
  return (
    Math.max(screenHeight(inputs), slashMenuRoom(inputs)) +
    CHIP_ROW_HEIGHT * chipRows(inputs.attachedFileCount)
  );
}

// On the home screen the bar is the window's top edge and its menu hangs below it, over the
// recent threads; the window grows until the whole menu shows, the menu's lower edge then being
// the window's. On the other screens the menu opens above the bar, inside the window.
function slashMenuRoom({
  loading,
  signedIn,
  screen,
  threadCount,
  slashMenuHeight,
}: WindowHeightInputs): number {
  if (loading || !signedIn || screen !== "home" || slashMenuHeight <= 0) return 0;
  return (threadCount === 0 ? BAR_HEIGHT : BAR_OVER_THREADS_HEIGHT) + slashMenuHeight;
}

function screenHeight({
  loading,
  signedIn,
  waitingForBrowser,
  signInUnanswered,
  screen,
  threadCount,
}: WindowHeightInputs): number {
  if (!loading && !signedIn) {
    if (waitingForBrowser) return WAITING_HEIGHT;
    return signInUnanswered ? UNANSWERED_HEIGHT : SIGNED_OUT_HEIGHT;
  }
  switch (screen) {
    case "home":
      if (threadCount === 0) return BAR_HEIGHT;
      return (
        RECENT_HEAD_HEIGHT +
        RECENT_ROW_HEIGHT * Math.min(threadCount, RECENT_ROWS) +
        (threadCount > RECENT_ROWS ? MORE_ROW_HEIGHT : 0)
      );
    case "settings":
    case "conversation":
      return PANEL_HEIGHT;
    case "all-conversations":
      return ALL_THREADS_HEIGHT;
  }
}
