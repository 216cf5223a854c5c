// The round trip to the native host: one request's JSON text through the web view's script
// message handler, one answer's JSON text back. The typed commands (./commands, written by the
// build from the host's declarations) are made here.

interface ScriptMessageHandler {
  postMessage(text: string): Promise<unknown>;
}

declare global {
  // Present inside the host's web view: the script message handler that carries calls.
  var webkit: { messageHandlers: { bridge?: ScriptMessageHandler } } | undefined;
}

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

/** A command with no arguments may be called without an argument object. */
type CallArguments<A> = Record<string, never> extends A ? [args?: A] : [args: A];

/**
 * One host command, with the arguments it reads and the answer the host declares for it:
 * calling it answers the host's JSON value, a rejection an Error with the host's text.
 */
export interface HostCommand<A, R> {
  (...args: CallArguments<A>): Promise<R>;
  /**
   * The same call answering the host's JSON text as it came. Members of `texts` are sent as
   * the JSON text given, after those of `args`, so that a caller holding a value's text (a
   * thread runs to hundreds of kilobytes) sends it without another copy.
   */
  text(args: Partial<A>, texts?: Partial<Record<keyof A & string, string>>): Promise<string>;
}

export function hostCommand<A, R>(cmd: string): HostCommand<A, R> {
  const call = async (...[args]: CallArguments<A>): Promise<R> =>
    JSON.parse(await send(JSON.stringify({ cmd, args: args ?? {} }))) as R;
  const text = (args: Partial<A>, texts: Partial<Record<string, string>> = {}): Promise<string> => {
    const members = [
      JSON.stringify(args).slice(1, -1),
      ...Object.entries(texts).map(([key, json]) => `${JSON.stringify(key)}:${json}`),
    ].filter((member) => member !== "");
    return send(`{"cmd":${JSON.stringify(cmd)},"args":{${members.join(",")}}}`);
  };
  return Object.assign(call, { text });
}
