// What a session is opened with: where the agent works and how it reaches its models.
import type { QueryRequest } from "../protocol/sidecarLines";

export type SessionSettings = Pick<
  QueryRequest,
  "cwd" | "sessionToken" | "proxyUrl" | "localLlmAvailability"
>;

/** Whether the agent is offered the on-device model as a tool. */
export function offersLocalModel(settings: SessionSettings): boolean {
  return settings.localLlmAvailability === "available";
}
