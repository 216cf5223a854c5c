// The window's height for what is on view: the frameless window is only as tall as its content,
// so the host is told a height for each screen.

import type { ScreenName } from "./appState";

/** The input bar alone: the home screen without threads, and the loading screen. */
const BAR_HEIGHT = 72;
const SIGNED_OUT_HEIGHT = 200;
/** The welcome screen grows by its progress bar while the browser sign-in waits. */
const WAITING_HEIGHT = 232;
const RECENT_HEAD_HEIGHT = 34;
const RECENT_ROW_HEIGHT = 56;
const RECENT_ROWS = 3;
const MORE_ROW_HEIGHT = 36;
/** The settings and conversation screens. */
const PANEL_HEIGHT = 500;
const ALL_THREADS_HEIGHT = 520;
const CHIP_ROW_HEIGHT = 36;
const CHIPS_PER_ROW = 4;

export interface WindowHeightInputs {
  loading: boolean;
  signedIn: boolean;
  waitingForBrowser: boolean;
  screen: ScreenName;
  /** Entries in the thread index. */
  threadCount: number;
  attachedFileCount: number;
}

/** The height in logical pixels; while loading, the navigated screen's (home at start). */
export function windowHeight(inputs: WindowHeightInputs): number {
  return (
    screenHeight(inputs) + CHIP_ROW_HEIGHT * Math.ceil(inputs.attachedFileCount / CHIPS_PER_ROW)
  );
}

function screenHeight({
  loading,
  signedIn,
  waitingForBrowser,
  screen,
  threadCount,
}: WindowHeightInputs): number {
  if (!loading && !signedIn) return waitingForBrowser ? WAITING_HEIGHT : SIGNED_OUT_HEIGHT;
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
