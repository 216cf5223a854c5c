import type { PermissionUpdate } from "@anthropic-ai/claude-agent-sdk";
import { describe, expect, it } from "vitest";
import type { PermissionRequestReport } from "../../protocol/sidecarLines";
import { PermissionDesk, permissionResult } from "../../sidecar/permissions";

// What the program suggests for "don't ask again": a rule in the project's settings file.
const suggestions: PermissionUpdate[] = [
  {
    type: "addRules",
    rules: [{ toolName: "Bash", ruleContent: "make clean" }],
    behavior: "allow",
    destination: "localSettings",
  },
  { type: "addDirectories", directories: ["/home/u"], destination: "session" },
  { type: "setMode", mode: "acceptEdits", destination: "session" },
];

describe("a decision as the program's permission result", () => {
  it.each<[string, readonly PermissionUpdate[], unknown]>([
    ["allow_once", suggestions, { behavior: "allow" }],
    ["deny", suggestions, { behavior: "deny", message: "The user denied this tool use." }],
    [
      "allow_always",
      suggestions,
      {
        behavior: "allow",
        updatedPermissions: [
          {
            type: "addRules",
            rules: [{ toolName: "Bash", ruleContent: "make clean" }],
            behavior: "allow",
            destination: "session",
          },
        ],
      },
    ],
    [
      "allow_always",
      [{ type: "setMode", mode: "acceptEdits", destination: "session" }],
      {
        behavior: "allow",
        updatedPermissions: [
          {
            type: "addRules",
            rules: [{ toolName: "Bash" }],
            behavior: "allow",
            destination: "session",
          },
        ],
      },
    ],
    ["allow_thread", suggestions, null],
  ])("%s", (decision, offered, expected) => {
    expect(permissionResult(decision, "Bash", offered)).toEqual(expected);
  });
});

describe("the permission desk", () => {
  const request = (permissionId: string): PermissionRequestReport => ({
    permissionId,
    toolName: "Bash",
    toolInput: { command: permissionId },
  });

  function desk() {
    const shown: string[] = [];
    return {
      shown,
      desk: new PermissionDesk((shownRequest) => shown.push(shownRequest.permissionId)),
    };
  }

  it("puts one request at a time before the person, the next once the first is decided", async () => {
    const { shown, desk: permissions } = desk();
    const first = permissions.ask(request("a"), [], new AbortController().signal);
    const second = permissions.ask(request("b"), [], new AbortController().signal);
    expect(shown).toEqual(["a"]);
    expect(permissions.answer("b", "allow_once")).toBe("allowed");
    expect(shown).toEqual(["a"]);
    expect(permissions.answer("a", "deny")).toBe("denied");
    expect(shown).toEqual(["a"]);
    await expect(first).resolves.toMatchObject({ behavior: "deny" });
    await expect(second).resolves.toEqual({ behavior: "allow" });
    expect(permissions.pending).toBe(false);
  });

  it("shows the next request when the one before it is withdrawn", async () => {
    const { shown, desk: permissions } = desk();
    const withdrawn = new AbortController();
    const first = permissions.ask(request("a"), [], withdrawn.signal);
    void permissions.ask(request("b"), [], new AbortController().signal);
    withdrawn.abort();
    await expect(first).resolves.toMatchObject({ behavior: "deny" });
    expect(shown).toEqual(["a", "b"]);
    expect(permissions.answer("a", "allow_once")).toBe("unknown request");
  });

  it("denies an unknown decision and everything left when the run stops", async () => {
    const { desk: permissions } = desk();
    const first = permissions.ask(request("a"), [], new AbortController().signal);
    const second = permissions.ask(request("b"), [], new AbortController().signal);
    expect(permissions.answer("a", "sometimes")).toBe("unknown decision");
    await expect(first).resolves.toMatchObject({ behavior: "deny" });
    permissions.denyAll("stopped", true);
    await expect(second).resolves.toEqual({
      behavior: "deny",
      message: "stopped",
      interrupt: true,
    });
  });
});
