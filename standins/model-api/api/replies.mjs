// What the stand-in answers: chosen by the last user turn of a Messages request.
//
// After tool results the answer reports them. Otherwise a line of the newest prompt (the last
// text block of the turn, outside <system-reminder> blocks; earlier blocks hold prompts that
// were stopped before they were answered) may ask for a script:
//   bash: COMMAND        a Bash tool_use running COMMAND
//   tool: NAME {json}    a tool_use of NAME with that input
//   slow: N MS           N text pieces MS milliseconds apart
//   hang                 a first text piece, then nothing until the client goes
// and any other text is answered "answer: " + its last non-empty line.
// A tool_use is only answered when the request offers that tool; otherwise it is a text.

let counter = 0;
const nextId = (prefix) => `${prefix}_${process.pid}_${Date.now()}_${++counter}`;

// { blocks: [{type:"text",text} | {type:"tool_use",id,name,input}], stopReason, pieceDelayMs, hang }
export function replyFor(body) {
  const turn = lastUserTurn(body.messages);
  const results = turn.filter((block) => block.type === "tool_result");
  if (results.length > 0) return text(results.map(describeResult).join("\n"));

  const prompt = newestPrompt(turn);
  const offered = new Set((Array.isArray(body.tools) ? body.tools : []).map((tool) => tool?.name));
  const directive = prompt.match(/^(bash|tool|slow|hang)\b:?[ \t]*(.*)$/m);
  switch (directive?.[1]) {
    case "bash":
      return toolUse(offered, "Bash", {
        command: directive[2],
        description: `run ${directive[2]}`,
      });
    case "tool": {
      const [, name, input] = directive[2].match(/^(\S+)\s*(.*)$/) ?? [];
      return toolUse(offered, name ?? "", parseInput(input));
    }
    case "slow": {
      const [count, ms] = directive[2].split(/\s+/).map(Number);
      const pieces = Array.from(
        { length: count > 0 ? count : 5 },
        (_, index) => `piece ${index + 1} `,
      );
      return { ...text(pieces.join("")), pieces, pieceDelayMs: ms >= 0 ? ms : 100 };
    }
    case "hang":
      return { ...text("working on it"), hang: true };
    default:
      return text(`answer: ${lastLine(prompt)}`);
  }
}

export function tokenEstimate(text) {
  return Math.max(1, Math.ceil(text.length / 4));
}

// The Messages API's error form for an HTTP status.
export function errorBody(status, message) {
  const type =
    {
      400: "invalid_request_error",
      401: "authentication_error",
      403: "permission_error",
      404: "not_found_error",
      413: "request_too_large",
      429: "rate_limit_error",
      529: "overloaded_error",
    }[status] ?? "api_error";
  return { type: "error", error: { type, message } };
}

function text(value) {
  return { blocks: [{ type: "text", text: value }], stopReason: "end_turn" };
}

function toolUse(offered, name, input) {
  if (!offered.has(name)) return text(`no tool named ${name} is offered`);
  return {
    blocks: [{ type: "tool_use", id: nextId("toolu"), name, input }],
    stopReason: "tool_use",
  };
}

function parseInput(json) {
  try {
    const value = JSON.parse(json || "{}");
    return typeof value === "object" && value !== null && !Array.isArray(value) ? value : {};
  } catch {
    return {};
  }
}

function lastUserTurn(messages) {
  const last = Array.isArray(messages)
    ? messages.findLast((message) => message?.role === "user")
    : null;
  if (!last) return [];
  if (typeof last.content === "string") return [{ type: "text", text: last.content }];
  return Array.isArray(last.content)
    ? last.content.filter((block) => block && typeof block === "object")
    : [];
}

function newestPrompt(blocks) {
  const texts = blocks
    .filter((block) => block.type === "text" && typeof block.text === "string")
    .map((block) => block.text.replace(/<system-reminder>[\s\S]*?<\/system-reminder>/g, ""))
    .filter((text) => text.trim() !== "");
  return texts.at(-1) ?? "";
}

function describeResult(block) {
  const content =
    typeof block.content === "string"
      ? block.content
      : (Array.isArray(block.content) ? block.content : [])
          .filter((part) => part?.type === "text")
          .map((part) => part.text)
          .join("");
  return `${block.is_error ? "tool error" : "tool result"}: ${content.trim()}`;
}

function lastLine(text) {
  return (
    text
      .split("\n")
      .map((line) => line.trim())
      .filter(Boolean)
      .at(-1) ?? ""
  );
}

export { nextId };
