// One agent run of one thread. Every step goes through the run, so that an abort
// (or a newer prompt for the same thread) stops it at its next step.
import { randomUUID } from "node:crypto";
import { setTimeout as sleep } from "node:timers/promises";
import { sendMessage, writeRaw } from "./output.mjs";

export class RunCancelled extends Error {}

export class Run {
  #cancelled = false;
  #onCancel;
  #cancellation;
  #waits = [];

  constructor(threadId, { permissions, localLlmResults }) {
    this.threadId = threadId;
    this.permissions = permissions;
    this.localLlmResults = localLlmResults;
    this.#cancellation = new Promise((_, reject) => {
      this.#onCancel = () => reject(new RunCancelled());
    });
    this.#cancellation.catch(() => {});
  }

  cancel() {
    this.#cancelled = true;
    for (const [waiters, key] of this.#waits) waiters.forget(key);
    this.#onCancel();
  }

  send(message) {
    this.#check();
    return sendMessage(message);
  }

  raw(text) {
    this.#check();
    return writeRaw(text);
  }

  status(status) {
    return this.send({ type: "status", id: this.threadId, status });
  }

  assistant(content) {
    return this.send(assistantMessage(this.threadId, content));
  }

  text(text) {
    return this.assistant([{ type: "text", text }]);
  }

  result(result) {
    return this.send({ type: "message", id: this.threadId, message: { type: "result", result } });
  }

  error(error) {
    return this.send({ type: "error", id: this.threadId, error });
  }

  // Waits for the promise unless the run is cancelled first.
  until(promise) {
    this.#check();
    return Promise.race([promise, this.#cancellation]);
  }

  pause(ms) {
    return this.until(sleep(ms));
  }

  async askPermission(toolName, toolInput) {
    const permissionId = randomUUID();
    const decision = this.#expect(this.permissions, permissionId);
    await this.send({
      type: "permission_request",
      id: this.threadId,
      permissionId,
      toolName,
      toolInput,
    });
    await this.status("awaiting_permission");
    return this.until(decision);
  }

  // Resolves to the whole "local_llm_result" message.
  async invokeLocalLlm(prompt) {
    const requestId = randomUUID();
    const answer = this.#expect(this.localLlmResults, requestId);
    await this.send({ type: "invoke_local_llm", requestId, prompt });
    return this.until(answer);
  }

  #expect(waiters, key) {
    this.#waits.push([waiters, key]);
    return waiters.expect(key);
  }

  #check() {
    if (this.#cancelled) throw new RunCancelled();
  }
}

export function assistantMessage(threadId, content) {
  return { type: "message", id: threadId, message: { type: "assistant", message: { content } } };
}
