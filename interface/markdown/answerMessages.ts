// What the page and the Markdown worker say to each other: the page asks for an answer's blocks
// under the answer's key, or tells the worker to forget the answer; the worker answers with the
// blocks of the text it was given, under the request's serial number: those from the first that
// differs from its last answer for the key, since a long answer's finished blocks stay as they
// are and copying them to the page for every piece would cost more the longer it grows.
export type AnswerRequest =
  | { key: string; serial: number; content: string }
  | { key: string; forget: true };

export interface AnswerReply {
  key: string;
  serial: number;
  /** How many of the first blocks are those of the last answer for the key. */
  from: number;
  /** The blocks after those. */
  blocks: readonly string[];
}
