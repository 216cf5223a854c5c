// The host as the session objects take it: each port names the host commands and events one
// part needs, and sessionPorts.ts serves them.

import type { LocalLlmAvailability } from "../../protocol/sidecarLines";
import type { DragDropEvent } from "./events";
import type { ProcessCommand, ProcessEvent } from "./process";

/** The host's keychain commands secret_get, secret_set and secret_delete. */
export interface SecretStore {
  get(key: string): Promise<string | null>;
  set(key: string, value: string): Promise<void>;
  delete(key: string): Promise<void>;
}

/** Whether the desktop shows the program's notifications: "default" while undecided. */
export type NotificationPermission = "default" | "granted" | "denied";

/** What the notifier needs of the desktop's notifications. */
export interface NotificationHost {
  permissionState(): Promise<NotificationPermission>;
  isPermissionGranted(): Promise<boolean>;
  requestPermission(): Promise<NotificationPermission>;
  notify(title: string, body: string): Promise<void>;
}

/** The host commands of the on-device model. */
export interface LocalModelHost {
  localLlmAvailability(): Promise<LocalLlmAvailability>;
  localLlmGenerate(prompt: string): Promise<string>;
}

/** The host commands and platform paths the agent's query controller uses. */
export interface AgentHost extends LocalModelHost {
  homeDir(): Promise<string>;
}

/** The host operations the sidecar's channel needs. */
export interface SidecarProcessHost {
  resolveResource(path: string): Promise<string>;
  spawnProcess(command: ProcessCommand, onEvent: (event: ProcessEvent) => void): Promise<number>;
  writeProcess(pid: number, data: string): Promise<void>;
  killProcess(pid: number): Promise<void>;
}

export type Unsubscribe = () => void;

/** Adds a handler for one kind of host event; the host may confirm the listener later. */
export type HostEventSource<T> = (
  handler: (payload: T) => void,
) => Unsubscribe | Promise<Unsubscribe>;

/** The window's commands and events, as the application model takes them. */
export interface WindowHost {
  resizeWindow(height: number): Promise<void>;
  setPinned(pinned: boolean): Promise<void>;
  hideWindow(): Promise<void>;
  onWindowFocus: HostEventSource<{ focused: boolean }>;
  onScreenshotCaptured: HostEventSource<{ path: string }>;
  onDragDrop: HostEventSource<DragDropEvent>;
  /** On the way out: the host waits, for a while, for whatever the page holds. */
  onExitRequested: HostEventSource<null>;
  exitReady(): Promise<void>;
}
