// The one module that talks to the native host: every command call and every host event
// passes through here, so the rest of the interface never touches the web view's bridge.

import type { LocalLlmAvailability } from "../protocol/sidecarLines";
import { taggedLog } from "./lib/log";
import type { NotificationPermission } from "./agent/types";

/** Every host command and facility operation the interface calls, as the host's table names them. */
export const commandNames = [
  "resize_window",
  "set_pinned",
  "set_tray_status",
  "secret_get",
  "secret_set",
  "secret_delete",
  "local_llm_availability",
  "local_llm_generate",
  "window|hide",
  "window|is_visible",
  "window|is_focused",
  "window|inner_size",
  "window|outer_size",
  "window|outer_position",
  "window|scale_factor",
  "window|current_monitor",
  "event|listen",
  "event|unlisten",
  "event|emit",
  "event|emit_to",
  "path|resource_dir",
  "path|resolve_resource",
  "path|home_dir",
  "process|spawn",
  "process|write",
  "process|kill",
  "shell|open",
  "deep-link|get_current",
  "notification|permission_state",
  "notification|is_permission_granted",
  "notification|request_permission",
  "notification|notify",
  "store|load",
  "store|get",
  "store|set",
  "store|has",
  "store|delete",
  "store|clear",
  "store|reset",
  "store|keys",
  "store|values",
  "store|entries",
  "store|length",
  "store|save",
  "store|reload",
] as const;

export type CommandName = (typeof commandNames)[number];

interface ScriptMessageHandler {
  postMessage(text: string): Promise<unknown>;
}

interface HostEvent {
  event: string;
  payload: unknown;
}

declare global {
  // Present inside the host's web view: the script message handler that carries calls.
  var webkit: { messageHandlers: { bridge?: ScriptMessageHandler } } | undefined;
  // The host evaluates `__kestulHost.deliver(batch)` to hand events to the page.
  var __kestulHost: { deliver(batch: HostEvent[]): void };
}

const hostLog = taggedLog("host");

function bridge(): ScriptMessageHandler {
  const handler = globalThis.webkit?.messageHandlers.bridge;
  if (!handler) throw new Error("the host bridge is not available");
  return handler;
}

/** The text of a failure: an error's message, else the value itself as text. */
export function failureText(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}

// Sends one request's JSON text; answers the host's answer as JSON text.
async function send(request: string): Promise<string> {
  try {
    return String(await bridge().postMessage(request));
  } catch (failure) {
    throw new Error(failureText(failure));
  }
}

/** Calls a host command; the answer is the host's JSON value, a rejection an Error with the host's text. */
export async function invoke<T>(cmd: CommandName, args: Record<string, unknown> = {}): Promise<T> {
  return JSON.parse(await send(JSON.stringify({ cmd, args }))) as T;
}

// ---- events ----

export type EventHandler<T> = (payload: T) => void;
export type Unlisten = () => void;

const handlersByEvent = new Map<string, Set<EventHandler<unknown>>>();
// The host's confirmation that it delivers a name; shared by every handler added meanwhile.
const hostListening = new Map<string, Promise<void>>();

function deliver(batch: HostEvent[]): void {
  for (const { event, payload } of batch) {
    for (const handler of [...(handlersByEvent.get(event) ?? [])]) {
      try {
        handler(payload);
      } catch (failure) {
        // One failing handler must not cost the rest of the batch.
        hostLog.error(`handler of "${event}" failed:`, failure);
      }
    }
  }
}

globalThis.__kestulHost = { deliver };

function removeHandler(event: string, handler: EventHandler<unknown>): void {
  const handlers = handlersByEvent.get(event);
  if (!handlers?.delete(handler) || handlers.size > 0) return;
  handlersByEvent.delete(event);
  hostListening.delete(event);
  invoke("event|unlisten", { event }).catch((failure) =>
    hostLog.warn(`unlisten "${event}" failed:`, failure),
  );
}

/**
 * Adds a handler for a host event. Resolves, once the host delivers that event, to the
 * function that removes the handler again; the host is told when the last handler goes.
 */
export async function listen<T>(event: string, handler: EventHandler<T>): Promise<Unlisten> {
  const anyHandler = handler as EventHandler<unknown>;
  let handlers = handlersByEvent.get(event);
  if (!handlers) {
    handlers = new Set();
    handlersByEvent.set(event, handlers);
  }
  handlers.add(anyHandler);
  let confirmation = hostListening.get(event);
  if (!confirmation) {
    confirmation = invoke<null>("event|listen", { event }).then(() => undefined);
    hostListening.set(event, confirmation);
  }
  try {
    await confirmation;
  } catch (failure) {
    if (hostListening.get(event) === confirmation) hostListening.delete(event);
    handlers.delete(anyHandler);
    if (handlers.size === 0 && handlersByEvent.get(event) === handlers)
      handlersByEvent.delete(event);
    throw failure;
  }
  return () => removeHandler(event, anyHandler);
}

export async function emit(event: string, payload: unknown): Promise<void> {
  await invoke("event|emit", { event, payload });
}

export async function emitTo(target: string, event: string, payload: unknown): Promise<void> {
  await invoke("event|emit_to", { target, event, payload });
}

export interface WindowFocusPayload {
  focused: boolean;
}

export function onWindowFocus(handler: EventHandler<WindowFocusPayload>): Promise<Unlisten> {
  return listen("window-focus", handler);
}

export interface ScreenshotPayload {
  path: string;
  appName: string | null;
}

export function onScreenshotCaptured(handler: EventHandler<ScreenshotPayload>): Promise<Unlisten> {
  return listen("screenshot-captured", handler);
}

/** Files dragged over the window by another program; enter and drop name the dragged paths,
 * absolute and in the dragged order. */
export interface DragDropPayload {
  type: "enter" | "over" | "drop" | "leave";
  paths?: string[];
}

export function onDragDrop(handler: EventHandler<DragDropPayload>): Promise<Unlisten> {
  return listen("drag-drop", handler);
}

/** The "kestul:" URLs the program was just opened with; the program shows no change for them. */
export function onDeepLinkOpened(handler: EventHandler<string[]>): Promise<Unlisten> {
  return listen("deep-link-opened", handler);
}

/** The host asks, on the way out, for whatever the page has not handed it yet. */
export function onExitRequested(handler: EventHandler<null>): Promise<Unlisten> {
  return listen("exit-requested", handler);
}

/** Tells the host that the page has handed over everything it held; the host then ends. */
export async function exitReady(): Promise<void> {
  await emit("exit-ready", null);
}

// ---- host commands ----

export async function resizeWindow(height: number): Promise<void> {
  await invoke("resize_window", { height });
}

export async function setPinned(pinned: boolean): Promise<void> {
  await invoke("set_pinned", { pinned });
}

/** Hands the agent's status to the tray icon, whose tooltip tells it. */
export async function setTrayStatus(status: string): Promise<void> {
  await invoke("set_tray_status", { status });
}

export function secretGet(key: string): Promise<string | null> {
  return invoke("secret_get", { key });
}

export async function secretSet(key: string, value: string): Promise<void> {
  await invoke("secret_set", { key, value });
}

export async function secretDelete(key: string): Promise<void> {
  await invoke("secret_delete", { key });
}

export function localLlmAvailability(): Promise<LocalLlmAvailability> {
  return invoke("local_llm_availability");
}

export function localLlmGenerate(prompt: string): Promise<string> {
  return invoke("local_llm_generate", { prompt });
}

// ---- window ----

export interface PhysicalSize {
  width: number;
  height: number;
}

export interface PhysicalPosition {
  x: number;
  y: number;
}

export interface Monitor {
  name: string;
  position: PhysicalPosition;
  size: PhysicalSize;
  scaleFactor: number;
}

export async function hideWindow(): Promise<void> {
  await invoke("window|hide");
}

export function isWindowVisible(): Promise<boolean> {
  return invoke("window|is_visible");
}

export function isWindowFocused(): Promise<boolean> {
  return invoke("window|is_focused");
}

export function windowInnerSize(): Promise<PhysicalSize> {
  return invoke("window|inner_size");
}

export function windowOuterSize(): Promise<PhysicalSize> {
  return invoke("window|outer_size");
}

export function windowOuterPosition(): Promise<PhysicalPosition> {
  return invoke("window|outer_position");
}

export function windowScaleFactor(): Promise<number> {
  return invoke("window|scale_factor");
}

export function currentMonitor(): Promise<Monitor | null> {
  return invoke("window|current_monitor");
}

// ---- paths ----

export function resourceDir(): Promise<string> {
  return invoke("path|resource_dir");
}

export function resolveResource(path: string): Promise<string> {
  return invoke("path|resolve_resource", { path });
}

export function homeDir(): Promise<string> {
  return invoke("path|home_dir");
}

// ---- processes ----

export interface ProcessCommand {
  program: string;
  args: string[];
  env: Record<string, string>;
}

export type ProcessEvent =
  | { pid: number; kind: "stdout" | "stderr"; line: string }
  | { pid: number; kind: "error"; message: string }
  | { pid: number; kind: "terminated"; code: number | null; signal: number | null };

/**
 * Spawns an allowed program and routes the "process" events of that child to `onEvent`
 * until it terminates. The page listens before the spawn, so no early line is lost.
 */
export async function spawnProcess(
  command: ProcessCommand,
  onEvent: EventHandler<ProcessEvent>,
): Promise<number> {
  let childPid: number | undefined;
  const stopListening = await listen<ProcessEvent>("process", (event) => {
    if (childPid === undefined || event.pid !== childPid) return;
    if (event.kind === "terminated") stopListening();
    onEvent(event);
  });
  try {
    childPid = await invoke<number>("process|spawn", { ...command });
  } catch (failure) {
    stopListening();
    throw failure;
  }
  return childPid;
}

/** Resolves once the whole text is written to the child's standard input. */
export async function writeProcess(pid: number, data: string): Promise<void> {
  await invoke("process|write", { pid, data });
}

export async function killProcess(pid: number): Promise<void> {
  await invoke("process|kill", { pid });
}

// ---- shell ----

export async function openUrl(url: string): Promise<void> {
  await invoke("shell|open", { url });
}

// ---- deep links ----

/** The "kestul:" URLs the program was last opened with, or null; an opening that started the
 * program came before the page could listen, and is read here. */
export function deepLinkCurrent(): Promise<string[] | null> {
  return invoke("deep-link|get_current");
}

// ---- notifications ----

export function notificationPermissionState(): Promise<NotificationPermission> {
  return invoke("notification|permission_state");
}

export function isNotificationPermissionGranted(): Promise<boolean> {
  return invoke("notification|is_permission_granted");
}

/** Answers the state once the user, or the desktop, has decided. */
export function requestNotificationPermission(): Promise<NotificationPermission> {
  return invoke("notification|request_permission");
}

export async function sendNotification(title: string, body: string): Promise<void> {
  await invoke("notification|notify", { title, body });
}

// ---- key-value file store (files by plain name in the application's data directory) ----

export async function storeLoad(path: string): Promise<void> {
  await invoke("store|load", { path });
}

// Values of the store travel as JSON text both ways, so that a caller keeping what it wrote
// or read (values of thread files run to hundreds of kilobytes) keeps the text it already has
// rather than another copy of the value.

/** The stored value as JSON text; "null" when the key is missing. */
export function storeGetJson(path: string, key: string): Promise<string> {
  return send(JSON.stringify({ cmd: "store|get", args: { path, key } }));
}

/** Stores `value`; answers the JSON text it was stored as. */
export async function storeSet(path: string, key: string, value: unknown): Promise<string> {
  const json = JSON.stringify(value ?? null);
  const head = JSON.stringify({ cmd: "store|set", args: { path, key } });
  // The request is the object above with the value's text as the last member of its args.
  await send(`${head.slice(0, -2)},"value":${json}}}`);
  return json;
}

export function storeHas(path: string, key: string): Promise<boolean> {
  return invoke("store|has", { path, key });
}

export function storeDelete(path: string, key: string): Promise<boolean> {
  return invoke("store|delete", { path, key });
}

export async function storeClear(path: string): Promise<void> {
  await invoke("store|clear", { path });
}

export async function storeReset(path: string): Promise<void> {
  await invoke("store|reset", { path });
}

export function storeKeys(path: string): Promise<string[]> {
  return invoke("store|keys", { path });
}

export function storeValues(path: string): Promise<unknown[]> {
  return invoke("store|values", { path });
}

export function storeEntries(path: string): Promise<[string, unknown][]> {
  return invoke("store|entries", { path });
}

export function storeLength(path: string): Promise<number> {
  return invoke("store|length", { path });
}

/** Resolves once the file is durable on disk. */
export async function storeSave(path: string): Promise<void> {
  await invoke("store|save", { path });
}

export async function storeReload(path: string): Promise<void> {
  await invoke("store|reload", { path });
}
