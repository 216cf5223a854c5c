// The line protocol between the page and the agent sidecar: one JSON object a line, the page's
// requests on the sidecar's standard input, the sidecar's reports on its standard output. The
// types are what each end writes; each end reads what comes in through the readers here.
import * as z from "zod/mini";
import { isPlainObject } from "./plainObject";

// The page's policy forbids eval; zod's probe for it would be reported even though it is caught.
z.config({ jitless: true });

/** The states of a thread's run, as the sidecar reports them; "idle" also before any run. */
export const runStatuses = ["idle", "thinking", "tool_use", "awaiting_permission", "done"] as const;
export type RunStatus = (typeof runStatuses)[number];

const localLlmAvailabilities = [
  "available",
  "apple_intelligence_not_enabled",
  "model_not_ready",
  "device_not_eligible",
  "unavailable_unknown",
] as const;
/** Whether the on-device model can answer, as the host tells it. */
export type LocalLlmAvailability = (typeof localLlmAvailabilities)[number];

/** The decisions the sidecar knows. */
export type SidecarDecision = "deny" | "allow_once" | "allow_always";

// ---- page → sidecar ----

/** Opens a session for a thread with its first prompt, and says where and how the agent works. */
export interface QueryRequest {
  type: "query";
  id: string;
  prompt: string;
  cwd: string;
  sessionToken: string;
  proxyUrl: string;
  localLlmAvailability: LocalLlmAvailability;
}

export type PageRequest =
  | QueryRequest
  /** The next prompt in a thread's live session. */
  | { type: "respond"; id: string; response: string }
  | { type: "abort"; id: string }
  | { type: "permission_response"; id: string; permissionId: string; decision: SidecarDecision }
  /** Asks for the agent's command list, answered by "commands". */
  | { type: "warm_commands"; sessionToken: string; proxyUrl: string }
  /** Asks for a session started ahead, so that the next thread's first answer comes fast. */
  | { type: "prewarm"; sessionToken: string; proxyUrl: string }
  | { type: "end_conversation"; id: string }
  /** Answers one "invoke_local_llm" with the model's text or the failure's. */
  | { type: "local_llm_result"; requestId: string; text?: string; error?: string };

// The sidecar reads a member of the wrong type as missing, and a missing text as empty.
const missingAsEmpty = z.catch(z.string(), "");
const threadId = z.string().check(z.minLength(1));
const optionalText = z.catch(z.optional(z.string()), undefined);

const pageRequestSchemas = {
  query: z.object({
    type: z.literal("query"),
    id: threadId,
    prompt: missingAsEmpty,
    cwd: missingAsEmpty,
    sessionToken: missingAsEmpty,
    proxyUrl: missingAsEmpty,
    localLlmAvailability: z.catch(z.enum(localLlmAvailabilities), "unavailable_unknown"),
  }),
  respond: z.object({ type: z.literal("respond"), id: threadId, response: missingAsEmpty }),
  abort: z.object({ type: z.literal("abort"), id: threadId }),
  // A decision the sidecar does not know is read as sent: the sidecar denies it and says so.
  permission_response: z.object({
    type: z.literal("permission_response"),
    id: threadId,
    permissionId: missingAsEmpty,
    decision: missingAsEmpty,
  }),
  warm_commands: z.object({
    type: z.literal("warm_commands"),
    sessionToken: missingAsEmpty,
    proxyUrl: missingAsEmpty,
  }),
  prewarm: z.object({
    type: z.literal("prewarm"),
    sessionToken: missingAsEmpty,
    proxyUrl: missingAsEmpty,
  }),
  end_conversation: z.object({ type: z.literal("end_conversation"), id: threadId }),
  local_llm_result: z.object({
    type: z.literal("local_llm_result"),
    requestId: z.string().check(z.minLength(1)),
    text: optionalText,
    error: optionalText,
  }),
};

/** A request as the sidecar reads it: a decision is any text. */
export type PageRequestAsRead = z.output<
  (typeof pageRequestSchemas)[keyof typeof pageRequestSchemas]
>;

const missingMemberNames: Record<string, string> = { id: "thread id", requestId: "requestId" };

/** The request a line holds, or the reason it holds none. */
export function readPageRequest(
  line: string,
): { request: PageRequestAsRead } | { problem: string } {
  let value: unknown;
  try {
    value = JSON.parse(line);
  } catch {
    return { problem: "a line that is not JSON" };
  }
  if (!isPlainObject(value)) return { problem: "a line that is not a JSON object" };
  const type = typeof value.type === "string" ? value.type : "";
  if (!Object.hasOwn(pageRequestSchemas, type)) {
    return { problem: `a message of unknown type "${type}"` };
  }
  const read = pageRequestSchemas[type as keyof typeof pageRequestSchemas].safeParse(value);
  if (read.success) return { request: read.data };
  const member = String(read.error.issues[0]?.path[0]);
  return { problem: `a "${type}" without a ${missingMemberNames[member] ?? member}` };
}

// ---- sidecar → page ----

export interface CommandReport {
  name: string;
  description: string;
  argumentHint?: string;
}

export interface AssistantReport {
  type: "assistant";
  message: { role: "assistant"; content: unknown[] };
}

export interface ResultReport {
  type: "result";
  subtype: string;
  result: string;
}

export interface PermissionRequestReport {
  permissionId: string;
  toolName: string;
  toolInput: Record<string, unknown>;
}

/** A run's report without the thread id it belongs to. */
export type RunReport =
  | { type: "status"; status: RunStatus }
  | { type: "message"; message: AssistantReport | ResultReport }
  | { type: "error"; error: string }
  | ({ type: "permission_request" } & PermissionRequestReport);

/** Everything the sidecar writes. */
export type SidecarReport =
  | (RunReport & { id: string })
  | { type: "commands"; id: string; commands: CommandReport[] }
  | { type: "invoke_local_llm"; requestId: string; prompt: string };

// The page reads a member of another JSON type as that value's JSON text, a missing one as empty.
const asText = z.catch(
  z.pipe(
    z.unknown(),
    z.transform((value: unknown) =>
      typeof value === "string" ? value : value == null ? "" : JSON.stringify(value),
    ),
  ),
  "",
);
const anything = z.optional(z.unknown());

const assistantBody = z.object({
  type: z.literal("assistant"),
  message: z.catch(z.object({ content: z.catch(z.array(z.unknown()), []) }), { content: [] }),
});
// Empty text, false, zero and null are no answer.
const resultBody = z.object({
  type: z.literal("result"),
  result: z.pipe(
    anything,
    z.transform((value) =>
      !value ? "" : typeof value === "string" ? value : JSON.stringify(value),
    ),
  ),
});

const sidecarReportSchema = z.discriminatedUnion("type", [
  z.object({ type: z.literal("status"), id: asText, status: z.enum(runStatuses) }),
  z.object({
    type: z.literal("message"),
    id: asText,
    // Other kinds of message say nothing to the page.
    message: z.catch(z.nullable(z.union([assistantBody, resultBody])), null),
  }),
  z.object({ type: z.literal("error"), id: asText, error: asText }),
  z.object({
    type: z.literal("permission_request"),
    id: asText,
    permissionId: asText,
    toolName: asText,
    toolInput: anything,
  }),
  z.object({
    type: z.literal("commands"),
    id: asText,
    commands: z.array(
      z.looseObject({
        name: z.string(),
        description: z.string(),
        argumentHint: z.optional(z.string()),
      }),
    ),
  }),
  z.object({ type: z.literal("invoke_local_llm"), requestId: asText, prompt: asText }),
]);

/** A report as the page reads it: the tool's input and the message's blocks as received. */
export type SidecarReportAsRead = z.output<typeof sidecarReportSchema>;

/** The report a parsed line holds, or null for one of another type or shape. */
export function readSidecarReport(value: unknown): SidecarReportAsRead | null {
  const read = sidecarReportSchema.safeParse(value);
  return read.success ? read.data : null;
}

const contentBlock = z.union([
  z.object({ type: z.literal("text"), text: asText }),
  z.object({ type: z.literal("tool_use"), name: asText, input: anything }),
]);
export type ContentBlock = z.output<typeof contentBlock>;

/** One block of an assistant message, or null for a kind the page does not show. */
export function readContentBlock(value: unknown): ContentBlock | null {
  const read = contentBlock.safeParse(value);
  return read.success ? read.data : null;
}
