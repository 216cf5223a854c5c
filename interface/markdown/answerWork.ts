// The renderer's side of the page's requests, wherever it runs: each answer keeps its growing
// render under its key, so that a streamed piece parses only what is new, until it is forgotten.
import type { AnswerReply, AnswerRequest } from "./answerMessages";
import { AnswerCache } from "./answerCache";
import { GrowingAnswer } from "./growingAnswer";

/** Answers each request, or null for one that asks for no blocks. */
export function answerWork(): (request: AnswerRequest) => AnswerReply | null {
  const answers = new Map<string, GrowingAnswer>();
  // The page keeps what was rendered; here only each answer's latest is needed.
  const latestOnly = new AnswerCache(0);
  return (request) => {
    if ("forget" in request) {
      answers.delete(request.key);
      return null;
    }
    let answer = answers.get(request.key);
    if (!answer) answers.set(request.key, (answer = new GrowingAnswer(latestOnly)));
    return { key: request.key, serial: request.serial, blocks: answer.blocks(request.content) };
  };
}
