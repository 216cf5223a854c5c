// Events from the host: it evaluates `__kestulHost.deliver(batch)` in the page, and delivers
// a name only while the page listens to it, which the page tells it as handlers come and go.

import { taggedLog } from "../lib/log";
import { eventEmit, eventListen, eventUnlisten } from "./commands";

interface HostEvent {
  event: string;
  payload: unknown;
}

declare global {
  var __kestulHost: { deliver(batch: HostEvent[]): void };
}

export type EventHandler<T> = (payload: T) => void;
export type Unlisten = () => void;

const hostLog = taggedLog("host");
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
  eventUnlisten({ event }).catch((failure) => hostLog.warn(`unlisten "${event}" failed:`, failure));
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
    confirmation = eventListen({ event }).then(() => undefined);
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

/** Something dragged over the window; enter and drop carry the dragged paths. */
export interface DragDropEvent {
  type: "enter" | "over" | "drop" | "leave";
  paths?: string[];
}

/** Files dragged over the window by another program; enter and drop name the dragged paths,
 * absolute and in the dragged order. */
export function onDragDrop(handler: EventHandler<DragDropEvent>): Promise<Unlisten> {
  return listen("drag-drop", handler);
}

/** The host asks, on the way out, for whatever the page has not handed it yet. */
export function onExitRequested(handler: EventHandler<null>): Promise<Unlisten> {
  return listen("exit-requested", handler);
}

/** Tells the host that the page has handed over everything it held; the host then ends. */
export async function exitReady(): Promise<void> {
  await eventEmit({ event: "exit-ready", payload: null });
}
