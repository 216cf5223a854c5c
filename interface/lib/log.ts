/** Console output of the interface: every text starts with its bracketed tag. */
export interface TaggedLog {
  log(text: string, ...details: unknown[]): void;
  warn(text: string, ...details: unknown[]): void;
  error(text: string, ...details: unknown[]): void;
}

export function taggedLog(tag: string): TaggedLog {
  const head = `[${tag}]`;
  const line = (text: string) => (text === "" ? head : `${head} ${text}`);
  return {
    log: (text, ...details) => console.log(line(text), ...details),
    warn: (text, ...details) => console.warn(line(text), ...details),
    error: (text, ...details) => console.error(line(text), ...details),
  };
}
