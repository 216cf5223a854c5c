// Writing a reply the way the Messages API does: a server-sent event stream when the
// request asks for one, else one message object.
import { setTimeout as sleep } from "node:timers/promises";
import { nextId, tokenEstimate } from "./replies.mjs";

export function writeJson(response, status, body) {
  response.writeHead(status, { "Content-Type": "application/json", "request-id": nextId("req") });
  response.end(JSON.stringify(body));
}

export async function writeMessage(response, request, reply) {
  const model = typeof request.model === "string" ? request.model : "stand-in";
  const inputTokens = tokenEstimate(JSON.stringify(request.messages ?? []));
  const outputTokens = tokenEstimate(JSON.stringify(reply.blocks));
  const message = {
    id: nextId("msg"),
    type: "message",
    role: "assistant",
    model,
    content: reply.blocks,
    stop_reason: reply.stopReason,
    stop_sequence: null,
    usage: { input_tokens: inputTokens, output_tokens: outputTokens },
  };
  if (request.stream !== true) return writeJson(response, 200, message);

  response.writeHead(200, {
    "Content-Type": "text/event-stream; charset=utf-8",
    "Cache-Control": "no-cache",
    "request-id": nextId("req"),
  });
  let open = true;
  response.on("close", () => (open = false));
  const send = (event, data) => {
    if (open)
      response.write(`event: ${event}\ndata: ${JSON.stringify({ type: event, ...data })}\n\n`);
  };

  send("message_start", {
    message: {
      ...message,
      content: [],
      stop_reason: null,
      usage: { input_tokens: inputTokens, output_tokens: 1 },
    },
  });
  send("ping", {});
  for (const [index, block] of reply.blocks.entries()) {
    if (block.type === "text") {
      send("content_block_start", { index, content_block: { type: "text", text: "" } });
      for (const piece of reply.pieces ?? splitText(block.text)) {
        send("content_block_delta", { index, delta: { type: "text_delta", text: piece } });
        if (reply.hang) return; // the client ends it
        if (reply.pieceDelayMs) await sleep(reply.pieceDelayMs);
      }
    } else {
      send("content_block_start", { index, content_block: { ...block, input: {} } });
      const json = JSON.stringify(block.input);
      const middle = Math.ceil(json.length / 2);
      for (const part of [json.slice(0, middle), json.slice(middle)]) {
        send("content_block_delta", {
          index,
          delta: { type: "input_json_delta", partial_json: part },
        });
      }
    }
    send("content_block_stop", { index });
  }
  send("message_delta", {
    delta: { stop_reason: reply.stopReason, stop_sequence: null },
    usage: { output_tokens: outputTokens },
  });
  send("message_stop", {});
  response.end();
}

// A text in three pieces or so, cut after spaces, as a model streams it.
function splitText(text) {
  const words = text.split(/(?<= )/);
  const size = Math.max(1, Math.ceil(words.length / 3));
  const pieces = [];
  for (let index = 0; index < words.length; index += size)
    pieces.push(words.slice(index, index + size).join(""));
  return pieces.length > 0 ? pieces : [""];
}
