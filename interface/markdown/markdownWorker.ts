// The Markdown renderer off the page's main thread, so that parsing a long answer never holds
// up a key or a frame. Built as a script of its own (scripts/build-interface.mjs).
import type { AnswerRequest } from "./answerMessages";
import { answerWork } from "./answerWork";

const work = answerWork();
self.addEventListener("message", (event: MessageEvent<AnswerRequest>) => {
  const reply = work(event.data);
  if (reply) self.postMessage(reply);
});
