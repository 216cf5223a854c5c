// What the page and the Markdown worker say to each other: the page asks for an answer's blocks
// under the answer's key, or tells the worker to forget the answer; the worker answers with the
// blocks of the text it was given, under the request's serial number.
export type AnswerRequest =
  | { key: string; serial: number; content: string }
  | { key: string; forget: true };

export interface AnswerReply {
  key: string;
  serial: number;
  blocks: readonly string[];
}
