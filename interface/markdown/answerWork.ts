// The renderer's side of the page's requests, wherever it runs: each answer keeps its growing
// render under its key, so that a streamed piece parses only what is new, until it is forgotten.
import type { AnswerReply, AnswerRequest } from "./answerMessages";
import { AnswerCache } from "./answerCache";
import { GrowingAnswer } from "./growingAnswer";

/** Answers each request, or null for one that asks for no blocks. */
export function answerWork(): (request: AnswerRequest) => AnswerReply | null {
  const answers = new Map<string, GrowingAnswer>();
  // Each answer's blocks as last answered: a finished block is the same string from then on.
  const answered = new Map<string, readonly string[]>();
  // The page keeps what was rendered; here only each answer's latest is needed.
  const latestOnly = new AnswerCache(0);
  return (request) => {
    if ("forget" in request) {
      answers.delete(request.key);
      answered.delete(request.key);
      return null;
    }
    let answer = answers.get(request.key);
    if (!answer) answers.set(request.key, (answer = new GrowingAnswer(latestOnly)));
    const blocks = answer.blocks(request.content);
    const before = answered.get(request.key) ?? [];
    let from = 0;
    while (from < before.length && from < blocks.length && before[from] === blocks[from]) from++;
    answered.set(request.key, blocks);
    return { key: request.key, serial: request.serial, from, blocks: blocks.slice(from) };
  };
}
