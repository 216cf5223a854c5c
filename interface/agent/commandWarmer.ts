// Keeps the agent's command list warm: asked for once a token is known and the list is empty.

import { ignore } from "../lib/ignore";
import type { QueryController } from "./queryController";

export class CommandWarmer {
  // What the command list was last asked for with: fetched again only when either changes.
  private warmedFor: { token: string | null; commandCount: number } = {
    token: null,
    commandCount: 0,
  };

  constructor(private readonly agent: Pick<QueryController, "warmCommands">) {}

  /** Asks for the list when the token or the number of commands known has changed. */
  check(token: string | null, commandCount: number): void {
    if (token === this.warmedFor.token && commandCount === this.warmedFor.commandCount) return;
    this.warmedFor = { token, commandCount };
    if (token !== null && commandCount === 0) this.agent.warmCommands(token).catch(ignore);
  }
}
