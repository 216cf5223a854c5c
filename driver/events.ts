// Records the host events that reach the page, as the page's own receiver gets them.
import type { Kestul } from "./kestul.js";
import { until } from "./until.js";

export interface HostEvent {
  event: string;
  payload: unknown;
}

// An event of the tests' own, which no listener of the page hears.
const markEvent = "e2e-recorder-mark";
let marks = 0;

// Asks the host to deliver the named events, and keeps, in the page, every delivered event of
// those names before handing the batch on to the page's own receiver.
export async function recordEvents(app: Kestul, names: string[]): Promise<void> {
  // A new session can be open before the page has run its script.
  await until(
    () => app.driver.executeScript<boolean>("return window.__kestulHost !== undefined"),
    (ready) => ready,
    "the page's event receiver",
  );
  const failure = await app.driver.executeAsyncScript(
    `const [names, done] = arguments;
     const host = window.__kestulHost;
     if (!window.__recorder) {
       const recorder = { names: new Set(), events: [] };
       const deliver = host.deliver;
       host.deliver = (batch) => {
         recorder.events.push(...batch.filter((item) => recorder.names.has(item.event)));
         return deliver.call(host, batch);
       };
       window.__recorder = recorder;
     }
     Promise.all(names.map((event) => {
       window.__recorder.names.add(event);
       return window.webkit.messageHandlers.bridge.postMessage(
         JSON.stringify({ cmd: "event|listen", args: { event } }));
     })).then(() => done(null), (error) => done(String(error)));`,
    [...names, markEvent],
  );
  if (failure !== null) throw new Error(`listening failed: ${String(failure)}`);
}

async function recordedWithMarks(app: Kestul): Promise<HostEvent[] | null> {
  return (await app.driver.executeScript(
    "return window.__recorder ? window.__recorder.events : null",
  )) as HostEvent[] | null;
}

// The events recorded so far, oldest first; null once the page is another document.
export async function recorded(app: Kestul): Promise<HostEvent[] | null> {
  const events = await recordedWithMarks(app);
  return events && events.filter((item) => item.event !== markEvent);
}

export async function clearRecorded(app: Kestul): Promise<void> {
  await app.driver.executeScript("window.__recorder.events.length = 0");
}

// Everything recorded of what the host emitted until now: the host delivers events in the
// order it emits them, so once a mark emitted now has arrived, so has all that came before.
export async function recordedUntilNow(app: Kestul): Promise<HostEvent[]> {
  const mark = ++marks;
  const emitted = await app.call("event|emit", { event: markEvent, payload: mark });
  if (!emitted.ok) throw new Error(`emitting the mark failed: ${emitted.error}`);
  const events = await until(
    () => recordedWithMarks(app),
    (events) => events === null || events.some((item) => item.payload === mark),
    `mark ${mark}`,
  );
  if (events === null) throw new Error("the page was replaced by another document");
  return events
    .slice(
      0,
      events.findIndex((item) => item.payload === mark),
    )
    .filter((item) => item.event !== markEvent);
}
