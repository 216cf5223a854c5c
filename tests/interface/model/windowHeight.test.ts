import { describe, expect, it } from "vitest";
import type { ScreenName } from "../../../interface/model/appState";
import { windowHeight, type WindowHeightInputs } from "../../../interface/model/windowHeight";

const signedInHome: WindowHeightInputs = {
  loading: false,
  signedIn: true,
  waitingForBrowser: false,
  signInUnanswered: false,
  screen: "home",
  threadCount: 0,
  attachedFileCount: 0,
  slashMenuHeight: 0,
};

describe("windowHeight", () => {
  it.each([
    [0, 72],
    [1, 90],
    [2, 146],
    [3, 202],
    [4, 238],
    [100, 238],
  ])("home with %i threads is %i tall", (threadCount, expected) => {
    expect(windowHeight({ ...signedInHome, threadCount })).toBe(expected);
  });

  it.each([
    ["settings", 500],
    ["conversation", 500],
    ["all-conversations", 520],
  ] as [ScreenName, number][])("%s is %i tall whatever the index", (screen, expected) => {
    for (const threadCount of [0, 7]) {
      expect(windowHeight({ ...signedInHome, screen, threadCount })).toBe(expected);
    }
  });

  it.each([
    ["signed out", { signedIn: false }, 200],
    ["signed out, waiting for the browser", { signedIn: false, waitingForBrowser: true }, 232],
    ["signed out, the service not answering", { signedIn: false, signInUnanswered: true }, 226],
    ["signed out on another screen", { signedIn: false, screen: "settings" as const }, 200],
    ["loading follows the home screen", { loading: true, signedIn: false, threadCount: 2 }, 146],
    ["loading with no thread", { loading: true, signedIn: false }, 72],
  ])("%s", (_name, change, expected) => {
    expect(windowHeight({ ...signedInHome, ...change })).toBe(expected);
  });

  it.each([
    [0, 0],
    [1, 36],
    [4, 36],
    [5, 72],
    [8, 72],
    [9, 108],
  ])("%i attached files add %i", (attachedFileCount, extra) => {
    expect(windowHeight({ ...signedInHome, attachedFileCount })).toBe(72 + extra);
    expect(windowHeight({ ...signedInHome, screen: "conversation", attachedFileCount })).toBe(
      500 + extra,
    );
  });

  // The menu hangs below the bar on the home screen: the bar alone is 72 high, over the
  // threads 51.
  it.each([
    ["home without threads shows the bar and the whole menu", {}, 72 + 166],
    ["home with one thread grows to the menu's lower edge", { threadCount: 1 }, 51 + 166],
    ["home with three threads, past whose rows the menu reaches", { threadCount: 3 }, 51 + 166],
    [
      "home with four threads, over whose rows a short menu fits",
      { threadCount: 4, slashMenuHeight: 120 },
      238,
    ],
    ["chips below the bar push the menu down", { attachedFileCount: 5 }, 72 + 166 + 2 * 36],
    ["a closed menu takes no room", { slashMenuHeight: 0 }, 72],
    ["a thread, where the menu opens above the bar", { screen: "conversation" as const }, 500],
    ["loading, which shows no bar", { loading: true, signedIn: false }, 72],
    ["signed out", { signedIn: false }, 200],
  ])("an open slash menu: %s", (_name, change, expected) => {
    expect(windowHeight({ ...signedInHome, slashMenuHeight: 166, ...change })).toBe(expected);
  });
});
