import { describe, expect, it } from "vitest";
import { LocalModelRelay } from "../../../interface/agent/localModelRelay";
import type { PageRequest } from "../../../protocol/sidecarLines";
import { settle } from "../../lib/settle";

interface Generation {
  prompt: string;
  answer(text: string): void;
  fail(failure: unknown): void;
}

/** A model whose generations end when the test says so. */
function pendingModel(): { relay: LocalModelRelay; generations: Generation[] } {
  const generations: Generation[] = [];
  const relay = new LocalModelRelay({
    localLlmAvailability: () => Promise.resolve("available"),
    localLlmGenerate: (prompt) =>
      new Promise((resolve, reject) => generations.push({ prompt, answer: resolve, fail: reject })),
  });
  return { relay, generations };
}

describe("LocalModelRelay", () => {
  it("sends each answer under its request's id as it comes, not in request order", async () => {
    const { relay, generations } = pendingModel();
    const sent: PageRequest[] = [];
    const send = async (message: PageRequest) => {
      sent.push(message);
    };
    relay.relay("r1", "first", send);
    relay.relay("r2", "second", send);
    expect(generations.map((generation) => generation.prompt)).toEqual(["first", "second"]);

    generations[1]!.answer("two");
    await settle("immediate");
    expect(sent).toEqual([{ type: "local_llm_result", requestId: "r2", text: "two" }]);
    generations[0]!.answer("one");
    await settle("immediate");
    expect(sent.at(-1)).toEqual({ type: "local_llm_result", requestId: "r1", text: "one" });
  });

  it.each([
    ["an error", new Error("model not ready"), "model not ready"],
    ["a text", "device busy", "device busy"],
  ])("sends the text of a failure that is %s as the error", async (_, failure, error) => {
    const { relay, generations } = pendingModel();
    const sent: PageRequest[] = [];
    relay.relay("r1", "p", async (message) => {
      sent.push(message);
    });
    generations[0]!.fail(failure);
    await settle("immediate");
    expect(sent).toEqual([{ type: "local_llm_result", requestId: "r1", error }]);
  });

  it("drops an answer whose send fails, without an unhandled failure", async () => {
    const { relay, generations } = pendingModel();
    let tries = 0;
    relay.relay("r1", "p", () => {
      tries += 1;
      return Promise.reject(new Error("process gone"));
    });
    generations[0]!.answer("late");
    await settle("immediate");
    expect(tries).toBe(1);
  });
});
