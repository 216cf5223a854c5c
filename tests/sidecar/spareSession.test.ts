import { describe, expect, it } from "vitest";
import { Log } from "../../sidecar/output";
import { spareIdleMs } from "../../sidecar/spareSession";

describe("the spare's idle time from KESTUL_SPARE_IDLE_SECONDS", () => {
  it.each<[string | undefined, number, string[]]>([
    [undefined, 600_000, []],
    ["", 600_000, []],
    ["20", 20_000, []],
    ["0.5", 500, []],
    [
      "0",
      600_000,
      ["[sidecar] ignored KESTUL_SPARE_IDLE_SECONDS=0: not a positive number of seconds\n"],
    ],
    [
      "soon",
      600_000,
      ["[sidecar] ignored KESTUL_SPARE_IDLE_SECONDS=soon: not a positive number of seconds\n"],
    ],
  ])("%j", (value, ms, notes) => {
    const logged: string[] = [];
    expect(spareIdleMs(value, new Log((line) => logged.push(line)))).toBe(ms);
    expect(logged).toEqual(notes);
  });
});
