// The page's way to the Markdown renderer, which runs apart from the page's main thread: an
// answer's text goes there under the answer's key, and its blocks come back. A text rendered
// before is answered from the page's cache at once. While the renderer has a text of an answer,
// a newer one waits and only the newest is sent, so a renderer slower than the pieces of a
// stream skips the ones between rather than falling further behind. A renderer left with nothing
// to do is closed, since a worker's heap keeps the size a long answer's parse grew it to: at once
// when no answer it rendered is shown any more, else after a while; the next answer starts it
// again.
import { AnswerCache } from "./answerCache";
import type { AnswerReply, AnswerRequest } from "./answerMessages";

export interface RendererPort {
  postMessage(request: AnswerRequest): void;
  onmessage: ((event: MessageEvent<AnswerReply>) => void) | null;
  close(): void;
}

const IDLE_CLOSE_MS = 15_000;

type Listener = (blocks: readonly string[]) => void;

interface Request {
  serial: number;
  content: string;
  listener: Listener;
}

export class AnswerRenderer {
  private port: RendererPort | null = null;
  private serial = 0;
  private readonly waiting = new Map<string, Request>();
  private readonly sent = new Map<string, Request>();
  // Each answer's latest text, whose blocks the cache holds for it.
  private readonly latest = new Map<string, string>();
  // Each answer's blocks as the renderer last answered them, which its next answer continues.
  private readonly answered = new Map<string, readonly string[]>();
  private idleClose: ReturnType<typeof setTimeout> | undefined;

  constructor(
    private readonly openPort: () => RendererPort,
    private readonly cache = new AnswerCache(),
  ) {}

  /** Starts the renderer ahead of the first answer. */
  start(): void {
    this.connect();
  }

  /** The blocks of a text rendered before. */
  cached(content: string): readonly string[] | undefined {
    return this.cache.get(content);
  }

  /** Renders the answer's text and hands its blocks to `listener`, unless a newer text of the
   * same answer comes first. */
  render(key: string, content: string, listener: Listener): void {
    this.waiting.set(key, { serial: ++this.serial, content, listener });
    if (!this.sent.has(key)) this.send(key);
  }

  /** The answer is no longer shown: nothing more is handed on for it. */
  forget(key: string): void {
    this.waiting.delete(key);
    this.sent.delete(key);
    this.latest.delete(key);
    this.answered.delete(key);
    this.port?.postMessage({ key, forget: true });
    // Once none of its answers is shown (the thread was left), what the worker holds goes at once.
    if (this.latest.size === 0 && this.sent.size === 0 && this.waiting.size === 0) this.close();
    else this.closeWhenIdle();
  }

  private connect(): RendererPort {
    clearTimeout(this.idleClose);
    if (!this.port) {
      this.port = this.openPort();
      this.port.onmessage = (event) => this.received(event.data);
    }
    return this.port;
  }

  private send(key: string): void {
    const request = this.waiting.get(key)!;
    this.waiting.delete(key);
    this.sent.set(key, request);
    this.connect().postMessage({ key, serial: request.serial, content: request.content });
  }

  private received({ key, serial, from, blocks: changed }: AnswerReply): void {
    const request = this.sent.get(key);
    if (request?.serial !== serial) return; // forgotten meanwhile
    this.sent.delete(key);
    const blocks = [...(this.answered.get(key) ?? []).slice(0, from), ...changed];
    this.answered.set(key, blocks);
    this.cache.replace(this.latest.get(key) ?? null, request.content, blocks);
    this.latest.set(key, request.content);
    request.listener(blocks);
    if (this.waiting.has(key)) this.send(key);
    else this.closeWhenIdle();
  }

  private closeWhenIdle(): void {
    if (this.sent.size > 0 || this.waiting.size > 0) return;
    clearTimeout(this.idleClose);
    this.idleClose = setTimeout(() => this.close(), IDLE_CLOSE_MS);
  }

  // What the renderer held of each growing answer goes with it: their next texts are parsed whole.
  private close(): void {
    clearTimeout(this.idleClose);
    this.port?.close();
    this.port = null;
    this.answered.clear();
  }
}
