// What a thread is told about its run, from the messages of the agent's SDK. A run opens with
// a prompt and ends with the program's result for it.
import type { SDKMessage } from "@anthropic-ai/claude-agent-sdk";
import { isPlainObject } from "../protocol/plainObject";
import type { PermissionRequestReport, RunReport, RunStatus } from "../protocol/sidecarLines";
import { describeFailure } from "./failures";

export class RunReports {
  private status: RunStatus = "done";
  private aborted = false;
  private failureShown = false;

  constructor(private readonly proxyUrl: string) {}

  get running(): boolean {
    return this.status !== "done";
  }

  begin(): RunReport[] {
    this.aborted = false;
    this.failureShown = false;
    return this.setStatus("thinking");
  }

  /** The person stopped the run: its end is no failure to report. */
  markAborted(): void {
    this.aborted = true;
  }

  awaitingPermission(request: PermissionRequestReport): RunReport[] {
    return [{ type: "permission_request", ...request }, ...this.setStatus("awaiting_permission")];
  }

  permissionAnswered(allowed: boolean): RunReport[] {
    return this.setStatus(allowed ? "tool_use" : "thinking");
  }

  /** The run ends without a result from the program: the error, then the end. */
  fail(error: string): RunReport[] {
    if (!this.running) return [];
    return [{ type: "error", error }, ...this.setStatus("done")];
  }

  /** The run ends without a result, and nothing went wrong: a stop with nothing under way. */
  end(): RunReport[] {
    return this.setStatus("done");
  }

  map(message: SDKMessage): RunReport[] {
    // What a subagent says inside a tool is no part of this thread's answer.
    if ("parent_tool_use_id" in message && message.parent_tool_use_id !== null) return [];
    switch (message.type) {
      case "assistant": {
        // A failed API request comes as a stand-in answer; the run's result reports it.
        if (message.error !== undefined && message.message.model === "<synthetic>") return [];
        const content: unknown[] = Array.isArray(message.message.content)
          ? message.message.content
          : [];
        const reports: RunReport[] = [
          {
            type: "message",
            message: { type: "assistant", message: { role: "assistant", content } },
          },
        ];
        const usesTools = content.some(
          (block) => isPlainObject(block) && block.type === "tool_use",
        );
        return usesTools ? [...reports, ...this.setStatus("tool_use")] : reports;
      }
      case "user": {
        const content = message.message.content;
        const toolResults =
          Array.isArray(content) && content.some((block) => block.type === "tool_result");
        return toolResults && this.status === "tool_use" ? this.setStatus("thinking") : [];
      }
      case "result":
        return this.result(message);
      default:
        return [];
    }
  }

  private result(message: Extract<SDKMessage, { type: "result" }>): RunReport[] {
    const reports: RunReport[] = [];
    if (!this.aborted && !this.failureShown) {
      if (message.is_error || message.subtype !== "success") {
        this.failureShown = true;
        const failure = {
          subtype: message.subtype,
          status: message.subtype === "success" ? (message.api_error_status ?? null) : null,
          text: message.subtype === "success" ? message.result : "",
          errors: message.subtype === "success" ? [] : message.errors,
        };
        reports.push({ type: "error", error: describeFailure(failure, this.proxyUrl) });
      } else if (message.result !== "") {
        reports.push({
          type: "message",
          message: { type: "result", subtype: message.subtype, result: message.result },
        });
      }
    }
    // More prompts sent during the run are answered by further results.
    if ((message.queued_turn_count ?? 0) > 0) return reports;
    return [...reports, ...this.setStatus("done")];
  }

  private setStatus(status: RunStatus): RunReport[] {
    if (status === this.status) return [];
    this.status = status;
    return [{ type: "status", status }];
  }
}
