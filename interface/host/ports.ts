// The host as the session objects take it: each port names the host commands and events one
// part needs, and sessionPorts.ts serves them. What each command answers and each event carries
// is the host's declaration, as the build writes it into ./commands and ./events.

import type * as commands from "./commands";
import type { DragDropEvent, ScreenshotPayload, WindowFocusPayload } from "./events";
import type { ProcessCommand, ProcessEvent } from "./process";

/** What a host command's call answers. */
type Answer<Command extends (...args: never[]) => Promise<unknown>> = ReturnType<Command>;

/** The host's keychain commands secret_get, secret_set and secret_delete. */
export interface SecretStore {
  get(key: string): Answer<typeof commands.secretGet>;
  set(key: string, value: string): Answer<typeof commands.secretSet>;
  delete(key: string): Answer<typeof commands.secretDelete>;
}

/** Whether the desktop shows the program's notifications: "default" while undecided. */
export type NotificationPermission = Awaited<Answer<typeof commands.notificationPermissionState>>;

/** What the notifier needs of the desktop's notifications. */
export interface NotificationHost {
  permissionState(): Answer<typeof commands.notificationPermissionState>;
  isPermissionGranted(): Answer<typeof commands.notificationIsPermissionGranted>;
  requestPermission(): Answer<typeof commands.notificationRequestPermission>;
  notify(title: string, body: string): Answer<typeof commands.notificationNotify>;
}

/** The host commands of the on-device model. */
export interface LocalModelHost {
  localLlmAvailability(): Answer<typeof commands.localLlmAvailability>;
  localLlmGenerate(prompt: string): Answer<typeof commands.localLlmGenerate>;
}

/** The host commands and platform paths the agent's query controller uses. */
export interface AgentHost extends LocalModelHost {
  homeDir(): Answer<typeof commands.pathHomeDir>;
}

/** The host operations the sidecar's channel needs. */
export interface SidecarProcessHost {
  resolveResource(path: string): Answer<typeof commands.pathResolveResource>;
  spawnProcess(command: ProcessCommand, onEvent: (event: ProcessEvent) => void): Promise<number>;
  writeProcess(pid: number, data: string): Answer<typeof commands.processWrite>;
  killProcess(pid: number): Answer<typeof commands.processKill>;
}

export type Unsubscribe = () => void;

/** Adds a handler for one kind of host event; the host may confirm the listener later. */
export type HostEventSource<T> = (
  handler: (payload: T) => void,
) => Unsubscribe | Promise<Unsubscribe>;

/** The window's commands and events, as the application model takes them. */
export interface WindowHost {
  resizeWindow(height: number): Answer<typeof commands.resizeWindow>;
  setPinned(pinned: boolean): Answer<typeof commands.setPinned>;
  hideWindow(): Answer<typeof commands.windowHide>;
  onWindowFocus: HostEventSource<WindowFocusPayload>;
  onScreenshotCaptured: HostEventSource<ScreenshotPayload>;
  onDragDrop: HostEventSource<DragDropEvent>;
  /** On the way out: the host waits, for a while, for whatever the page holds. */
  onExitRequested: HostEventSource<null>;
  exitReady(): Promise<void>;
}
