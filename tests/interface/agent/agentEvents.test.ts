import { describe, expect, it } from "vitest";
import { decodeAgentMessage, type AgentEvent } from "../../../interface/agent/agentEvents";
import type { SidecarReport } from "../../../protocol/sidecarLines";

const assistant = (content: unknown) => ({
  type: "message",
  id: "t",
  message: { type: "assistant", message: { content } },
});
const result = (value: unknown) => ({
  type: "message",
  id: "t",
  message: { type: "result", result: value },
});

describe("decodeAgentMessage", () => {
  it.each([
    ["null", null],
    ["a number", 7],
    ["a text", "status"],
    ["an array", [{ type: "status", id: "t", status: "done" }]],
    ["an object without type", { id: "t", status: "done" }],
    ["an unknown type", { type: "progress", id: "t" }],
    ["a status without id", { type: "status", status: "done" }],
    ["a status with an empty id", { type: "status", id: "", status: "done" }],
    ["a status with the id init", { type: "status", id: "init", status: "done" }],
    ["a status that is a number", { type: "status", id: "t", status: 3 }],
    ["a status that is missing", { type: "status", id: "t" }],
    ["a status the protocol does not know", { type: "status", id: "t", status: "Compacting" }],
    ["commands with an entry that is no command", { type: "commands", id: "c", commands: [7] }],
    ["a message without body", { type: "message", id: "t" }],
    ["a message whose body is text", { type: "message", id: "t", message: "hi" }],
    ["a message of another kind", { type: "message", id: "t", message: { type: "system" } }],
    ["an empty result", result("")],
    ["a result false", result(false)],
    ["a result zero", result(0)],
    ["a null result", result(null)],
    ["a missing result", { type: "message", id: "t", message: { type: "result" } }],
    ["an assistant message whose content is text", assistant("hi")],
    ["an assistant message without blocks", assistant([])],
    ["an assistant message of empty text and no tools", assistant([{ type: "text", text: "" }])],
    ["an assistant message of blocks that are no objects", assistant(["hi", null, [1]])],
    ["commands that are no list", { type: "commands", id: "c", commands: "none" }],
    ["commands with the id init", { type: "commands", id: "init", commands: [] }],
    ["commands without id", { type: "commands", commands: [] }],
    ["an error with the id init", { type: "error", id: "init", error: "boom" }],
    ["a model request without request id", { type: "invoke_local_llm", prompt: "p" }],
    [
      "a model request with an empty request id",
      { type: "invoke_local_llm", requestId: "", prompt: "p" },
    ],
  ])("finds nothing to do in %s", (_, message) => {
    expect(decodeAgentMessage(message)).toBeNull();
  });

  it.each([
    [
      "a thread id that is a number, as its text",
      { type: "status", id: 42, status: "done" },
      { type: "status", id: "42", status: "done" },
    ],
    ["a text result", result("final"), { type: "result", id: "t", text: "final" }],
    [
      "an object result as compact JSON",
      result({ files: ["a.ts"], count: 2 }),
      { type: "result", id: "t", text: '{"files":["a.ts"],"count":2}' },
    ],
    ["a result true as its JSON", result(true), { type: "result", id: "t", text: "true" }],
    [
      "text blocks joined and tool uses in order, other blocks left out",
      assistant([
        { type: "text", text: "Let me " },
        { type: "tool_use", name: "Read", input: { file_path: "/a.ts" } },
        { type: "thinking", thinking: "hm" },
        "stray",
        { type: "text", text: "look." },
        { type: "tool_use", name: "Bash", input: { command: "ls" } },
      ]),
      {
        type: "assistant",
        id: "t",
        text: "Let me look.",
        toolUses: [
          { name: "Read", input: { file_path: "/a.ts" } },
          { name: "Bash", input: { command: "ls" } },
        ],
      },
    ],
    [
      "a tool use without name or input and a text block without text",
      assistant([{ type: "text" }, { type: "tool_use" }]),
      { type: "assistant", id: "t", text: "", toolUses: [{ name: "", input: undefined }] },
    ],
    [
      "a permission request with its input as received",
      {
        type: "permission_request",
        id: "t",
        permissionId: "p1",
        toolName: "Bash",
        toolInput: { command: "ls" },
      },
      {
        type: "permission_request",
        id: "t",
        request: { permissionId: "p1", toolName: "Bash", toolInput: { command: "ls" } },
      },
    ],
    [
      "a permission request with members missing, as empty texts",
      { type: "permission_request", id: "t" },
      {
        type: "permission_request",
        id: "t",
        request: { permissionId: "", toolName: "", toolInput: undefined },
      },
    ],
    [
      "a commands list kept as received",
      { type: "commands", id: "c", commands: [{ name: "review", description: "r", extra: 1 }] },
      { type: "commands", commands: [{ name: "review", description: "r", extra: 1 }] },
    ],
    [
      "an error",
      { type: "error", id: "t", error: "rate limited" },
      { type: "error", id: "t", error: "rate limited" },
    ],
    ["an error without text", { type: "error", id: "t" }, { type: "error", id: "t", error: "" }],
    [
      "an error that is an object, as its JSON",
      { type: "error", id: "t", error: { code: 429 } },
      { type: "error", id: "t", error: '{"code":429}' },
    ],
    [
      "a model request with the id init",
      { type: "invoke_local_llm", id: "init", requestId: "r1", prompt: "sum up" },
      { type: "invoke_local_llm", requestId: "r1", prompt: "sum up" },
    ],
    [
      "a model request without prompt",
      { type: "invoke_local_llm", requestId: "r1" },
      { type: "invoke_local_llm", requestId: "r1", prompt: "" },
    ],
  ])("decodes %s", (_, message, event) => {
    expect(decodeAgentMessage(message)).toEqual(event);
  });
});

describe("the reports the sidecar writes", () => {
  it.each<[SidecarReport, AgentEvent]>([
    [
      { type: "status", id: "t", status: "awaiting_permission" },
      { type: "status", id: "t", status: "awaiting_permission" },
    ],
    [
      {
        type: "message",
        id: "t",
        message: {
          type: "assistant",
          message: { role: "assistant", content: [{ type: "text", text: "hi" }] },
        },
      },
      { type: "assistant", id: "t", text: "hi", toolUses: [] },
    ],
    [
      { type: "message", id: "t", message: { type: "result", subtype: "success", result: "ok" } },
      { type: "result", id: "t", text: "ok" },
    ],
    [
      {
        type: "permission_request",
        id: "t",
        permissionId: "p1",
        toolName: "Write",
        toolInput: { file_path: "/a" },
      },
      {
        type: "permission_request",
        id: "t",
        request: { permissionId: "p1", toolName: "Write", toolInput: { file_path: "/a" } },
      },
    ],
    [
      {
        type: "commands",
        id: "commands",
        commands: [{ name: "compact", description: "Summarise", argumentHint: "<how>" }],
      },
      {
        type: "commands",
        commands: [{ name: "compact", description: "Summarise", argumentHint: "<how>" }],
      },
    ],
    [
      { type: "invoke_local_llm", requestId: "r1", prompt: "sum up" },
      { type: "invoke_local_llm", requestId: "r1", prompt: "sum up" },
    ],
    [
      { type: "error", id: "t", error: "rate limited" },
      { type: "error", id: "t", error: "rate limited" },
    ],
  ])("reads %j", (report, event) => {
    // Through JSON, as the line carries it.
    expect(decodeAgentMessage(JSON.parse(JSON.stringify(report)))).toEqual(event);
  });
});
