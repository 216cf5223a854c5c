import { describe, expect, it } from "vitest";
import {
  dropSlices,
  queueSlices,
  SLICE_CHARACTERS,
  sliceStart,
  type SliceWork,
} from "../../../../interface/screens/thread/blockSlices";

describe("sliceStart", () => {
  it.each<[string, number[], number, number, number]>([
    ["all fit", [3, 3, 3], 3, 10, 0],
    ["the ones nearest the end", [3, 3, 3, 3], 4, 7, 2],
    ["ending before the given end", [3, 3, 3, 3], 2, 100, 0],
    ["exactly the budget", [5, 5, 5], 3, 10, 1],
    ["a block larger than the budget, alone", [3, 50, 3], 2, 10, 1],
    ["the last block larger than the budget", [3, 3, 50], 3, 10, 2],
  ])("%s", (_name, sizes, end, budget, start) => {
    expect(
      sliceStart(
        sizes.map((size) => "x".repeat(size)),
        end,
        budget,
      ),
    ).toBe(start);
  });

  it("covers every block once, in order, in slices within the budget", () => {
    const blocks = Array.from({ length: 200 }, (_, i) => "x".repeat(1 + ((i * 37) % 300)));
    const slices: string[][] = [];
    for (let end = blocks.length; end > 0; ) {
      const start = sliceStart(blocks, end, 1000);
      expect(start).toBeLessThan(end);
      slices.unshift(blocks.slice(start, end));
      end = start;
    }
    expect(slices.flat()).toEqual(blocks);
    for (const slice of slices) expect(slice.join("").length).toBeLessThanOrEqual(1000);
  });
});

// Work of `sizes` parts, each laid in as the budget allows; `log` holds each call's name, budget
// and the amount laid in.
interface Laid {
  name: string;
  budget: number;
  laid: number;
}

function work(name: string, sizes: number[], log: Laid[]): SliceWork {
  const left = [...sizes];
  return {
    layIn(budget) {
      if (left.length === 0) return 0;
      let laid = 0;
      do laid += left.shift()!;
      while (left.length > 0 && laid + left[0]! <= budget);
      log.push({ name, budget, laid });
      return laid;
    },
  };
}

const tasks = () => new Promise((resolve) => setTimeout(resolve, 50));

describe("queueSlices", () => {
  it("lays in the latest work first, within a task's budget, the first part before the task ends", async () => {
    const log: Laid[] = [];
    const quarter = SLICE_CHARACTERS / 4;
    queueSlices(work("top", [quarter, quarter, quarter], log));
    queueSlices(work("end", [quarter, quarter, quarter, quarter, quarter], log));
    await Promise.resolve();
    expect(log).toEqual([{ name: "end", budget: SLICE_CHARACTERS, laid: SLICE_CHARACTERS }]);
    await tasks();
    // A task's budget is what its earlier calls left: a call starting a task gets the whole.
    expect(log).toEqual([
      { name: "end", budget: SLICE_CHARACTERS, laid: SLICE_CHARACTERS },
      { name: "end", budget: SLICE_CHARACTERS, laid: quarter },
      { name: "top", budget: 3 * quarter, laid: 3 * quarter },
    ]);
  });

  it("lays in nothing more of work dropped", async () => {
    const log: Laid[] = [];
    const dropped = work("dropped", [SLICE_CHARACTERS, SLICE_CHARACTERS], log);
    queueSlices(dropped);
    await Promise.resolve();
    dropSlices(dropped);
    await tasks();
    expect(log.map(({ laid }) => laid)).toEqual([SLICE_CHARACTERS]);
  });
});
