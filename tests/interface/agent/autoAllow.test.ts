import { describe, expect, it } from "vitest";
import { AutoAllow } from "../../../interface/agent/autoAllow";

const ls = { toolName: "Bash", toolInput: { command: "ls", cwd: "/" } };

describe("AutoAllow", () => {
  it.each([
    ["the same tool and input", "t", ls, true],
    [
      "an equal input made anew",
      "t",
      { toolName: "Bash", toolInput: { command: "ls", cwd: "/" } },
      true,
    ],
    [
      "the members in another order",
      "t",
      { toolName: "Bash", toolInput: { cwd: "/", command: "ls" } },
      false,
    ],
    ["another value", "t", { toolName: "Bash", toolInput: { command: "ls -a", cwd: "/" } }, false],
    [
      "one more member",
      "t",
      { toolName: "Bash", toolInput: { command: "ls", cwd: "/", timeout: 5 } },
      false,
    ],
    ["one member fewer", "t", { toolName: "Bash", toolInput: { command: "ls" } }, false],
    ["another tool", "t", { toolName: "Shell", toolInput: ls.toolInput }, false],
    ["another thread", "u", ls, false],
  ])("after allowing a request, %s is allowed: %s", (_, thread, request, allowed) => {
    const policy = new AutoAllow();
    policy.allow("t", ls);
    expect(policy.allows(thread, request)).toBe(allowed);
  });

  it.each([
    ["no input", undefined],
    ["a text input", "ls"],
    ["nested members", { edits: [{ path: "a", text: "x" }], dryRun: false }],
  ])("allows again a request with %s", (_, toolInput) => {
    const policy = new AutoAllow();
    policy.allow("t", { toolName: "Edit", toolInput });
    expect(policy.allows("t", { toolName: "Edit", toolInput: structuredClone(toolInput) })).toBe(
      true,
    );
  });

  it("forgets one thread's allowances and keeps the others'", () => {
    const policy = new AutoAllow();
    policy.allow("t", ls);
    policy.allow("u", ls);
    policy.forget("t");
    expect(policy.allows("t", ls)).toBe(false);
    expect(policy.allows("u", ls)).toBe(true);
  });
});
