// The host as each session object takes it: the generated commands with their arguments by
// position and their answers typed.

import type {
  AgentHost,
  NotificationHost,
  SecretStore,
  SidecarProcessHost,
  WindowHost,
} from "./ports";
import * as commands from "./commands";
import {
  exitReady,
  onDragDrop,
  onExitRequested,
  onScreenshotCaptured,
  onWindowFocus,
} from "./events";
import { spawnProcess } from "./process";

export const agentHost: AgentHost = {
  localLlmAvailability: () => commands.localLlmAvailability(),
  localLlmGenerate: (prompt) => commands.localLlmGenerate({ prompt }),
  homeDir: () => commands.pathHomeDir(),
};

export const sidecarProcessHost: SidecarProcessHost = {
  resolveResource: (path) => commands.pathResolveResource({ path }),
  spawnProcess,
  // Resolves once the whole text is written to the child's standard input.
  writeProcess: (pid, data) => commands.processWrite({ pid, data }),
  killProcess: (pid) => commands.processKill({ pid }),
};

/** Hands the agent's status to the tray icon, whose tooltip tells it. */
export const setTrayStatus = (status: string): Promise<void> => commands.setTrayStatus({ status });

export const notificationHost: NotificationHost = {
  permissionState: () => commands.notificationPermissionState(),
  isPermissionGranted: () => commands.notificationIsPermissionGranted(),
  // Answers the state once the user, or the desktop, has decided.
  requestPermission: () => commands.notificationRequestPermission(),
  notify: (title, body) => commands.notificationNotify({ title, body }),
};

export const secretStore: SecretStore = {
  get: (key) => commands.secretGet({ key }),
  set: (key, value) => commands.secretSet({ key, value }),
  delete: (key) => commands.secretDelete({ key }),
};

export const openUrl = (url: string): Promise<void> => commands.shellOpen({ url });

export const windowHost: WindowHost = {
  resizeWindow: (height) => commands.resizeWindow({ height }),
  setPinned: (pinned) => commands.setPinned({ pinned }),
  hideWindow: () => commands.windowHide(),
  onWindowFocus,
  onScreenshotCaptured,
  onDragDrop,
  onExitRequested,
  exitReady,
};
