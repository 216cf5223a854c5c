import { describe, expect, it } from "vitest";
import { defaultQueryState, QueryStates } from "../../../interface/agent/queryStates";
import type { LiveMessage, QueryState } from "../../../interface/agent/types";
import type { RunStatus } from "../../../protocol/sidecarLines";

const row = (content: string): LiveMessage => ({
  id: `msg-${content}`,
  type: "assistant",
  content,
});
const state = (status: RunStatus, messages: LiveMessage[] = []): QueryState => ({
  status,
  messages,
  pendingApproval: null,
});

describe("QueryStates", () => {
  it("keeps what it handed out as it was through every later change", () => {
    const states = new QueryStates();
    states.set("a", state("thinking"));
    states.append("b", state("thinking"), [row("1")]);
    states.set("c", state("done"));
    const handed = states.handOut();
    const a = handed.get("a");
    const bMessages = handed.get("b")!.messages;

    states.append("b", states.latest("b"), [row("2")]);
    states.set("a", { ...states.latest("a"), status: "done" });
    states.delete("c");
    states.append("d", states.latest("d"), [row("3")]);

    expect([...handed]).toEqual([
      ["a", state("thinking")],
      ["b", state("thinking", [row("1")])],
      ["c", state("done")],
    ]);
    expect(handed.get("a")).toBe(a);
    expect(bMessages).toEqual([row("1")]);
    expect([...states.handOut()]).toEqual([
      ["a", state("done")],
      ["b", state("thinking", [row("1"), row("2")])],
      ["d", state("idle", [row("3")])],
    ]);
  });

  it("copies the map and a thread's messages once for all the changes between two hand-outs", () => {
    const states = new QueryStates();
    states.append("t", states.latest("t"), [row("1")]);
    states.set("u", state("thinking"));
    const before = states.handOut();

    states.append("t", states.latest("t"), [row("2")]);
    const map = states.current;
    const messages = states.latest("t").messages;
    states.append("t", states.latest("t"), [row("3")]);
    states.set("u", state("done"));

    expect(map).not.toBe(before);
    expect(states.current).toBe(map);
    expect(states.latest("t").messages).toBe(messages);
    expect(messages).toEqual([row("1"), row("2"), row("3")]);
  });

  it("starts a thread from a fresh list when it is given one, not from the list it had", () => {
    const states = new QueryStates();
    states.append("t", states.latest("t"), [row("old")]);
    states.set("t", state("thinking"));
    states.append("t", states.latest("t"), [row("new")]);
    expect(states.latest("t")).toEqual(state("thinking", [row("new")]));
  });

  it("answers the default state for a thread it does not hold, and stores nothing for it", () => {
    const states = new QueryStates();
    expect(states.latest("nope")).toBe(defaultQueryState);
    expect(states.handOut().size).toBe(0);
  });
});
