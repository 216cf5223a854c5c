// Where the sidecar's lines go: messages to standard output, diagnostics to standard error.
import type { SidecarReport } from "../protocol/sidecarLines";

export interface Output {
  send(message: SidecarReport): void;
}

export const stdoutOutput: Output = {
  send(message) {
    process.stdout.write(`${JSON.stringify(message)}\n`);
  },
};

const mask = "***";

/** Diagnostics on standard error, one line each. Account tokens the sidecar has been given
 * are masked wherever they appear, also in what the agent's program writes. */
export class Log {
  private readonly secrets = new Set<string>();

  constructor(
    private readonly write: (line: string) => void = (line) => process.stderr.write(line),
  ) {}

  /** A text that must never appear in a log line. */
  keepSecret(secret: string): void {
    if (secret !== "") this.secrets.add(secret);
  }

  note(text: string): void {
    for (const line of text.split("\n")) {
      if (line.trim() !== "") this.write(`[sidecar] ${this.masked(line)}\n`);
    }
  }

  private masked(text: string): string {
    let result = text;
    for (const secret of this.secrets) result = result.split(secret).join(mask);
    return result;
  }
}
