import { describe, expect, it } from "vitest";
import { isActiveStatus, isBusyStatus, wantsThePerson } from "../../../interface/agent/runStatus";
import type { RunStatus } from "../../../protocol/sidecarLines";

describe("what a run status says", () => {
  it.each<[RunStatus, { busy: boolean; active: boolean; wanted: boolean }]>([
    ["idle", { busy: false, active: false, wanted: false }],
    ["thinking", { busy: true, active: true, wanted: false }],
    ["tool_use", { busy: true, active: true, wanted: false }],
    ["awaiting_permission", { busy: false, active: true, wanted: true }],
    ["done", { busy: false, active: false, wanted: true }],
  ])("%s", (status, expected) => {
    expect({
      busy: isBusyStatus(status),
      active: isActiveStatus(status),
      wanted: wantsThePerson(status),
    }).toEqual(expected);
  });
});
