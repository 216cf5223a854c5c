// The page's one Markdown renderer: a worker built from markdownWorker.ts. Where no worker
// starts, the same work runs on the page's main thread, loaded as a chunk of its own, and the
// requests the worker never answered go there.
import type { AnswerReply, AnswerRequest } from "./answerMessages";
import { taggedLog } from "../lib/log";
import { AnswerRenderer, type RendererPort } from "./answerRenderer";

const WORKER_SCRIPT = "markdownWorker.js";
const markdownLog = taggedLog("markdown");

// The work on the page's main thread, each request answered in a task of its own.
function localPort(): RendererPort {
  const work = import("./answerWork").then((module) => module.answerWork());
  const port: RendererPort = {
    onmessage: null,
    close() {},
    postMessage(request) {
      void work.then((answer) => {
        const reply = answer(request);
        if (reply) setTimeout(() => port.onmessage?.({ data: reply } as MessageEvent<AnswerReply>));
      });
    },
  };
  return port;
}

// The worker until it fails to start; what was posted to it before its first answer is posted
// again to the local work then.
function workerPort(): RendererPort {
  let target: Pick<RendererPort, "postMessage" | "onmessage">;
  let worker: Worker | undefined;
  let unanswered: AnswerRequest[] | null = [];
  const port: RendererPort = {
    onmessage: null,
    postMessage(request) {
      unanswered?.push(request);
      target.postMessage(request);
    },
    close() {
      worker?.terminate();
    },
  };
  const fallBack = () => {
    markdownLog.warn("no worker started: answers are rendered on the page's main thread");
    const posted = unanswered ?? [];
    unanswered = null;
    target = localPort();
    target.onmessage = (event) => port.onmessage?.(event);
    for (const request of posted) target.postMessage(request);
  };
  try {
    const started = new Worker(WORKER_SCRIPT, { type: "module" });
    started.onmessage = (event: MessageEvent<AnswerReply>) => {
      unanswered = null;
      port.onmessage?.(event);
    };
    started.onerror = () => {
      if (unanswered === null) return;
      started.terminate();
      worker = undefined;
      fallBack();
    };
    target = worker = started;
  } catch {
    fallBack();
  }
  return port;
}

export const pageRenderer = new AnswerRenderer(workerPort);
