import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { hostFiles } from "../../../interface/host/files";
import { FakeHost } from "../fakes/fakeHost";

const fake = FakeHost.install();

// A file of the host's store: what it holds, and the calls that reached it.
function hostFile(): Map<string, unknown> {
  const entries = new Map<string, unknown>();
  fake
    .on("store|load", () => null)
    .on("store|get", (a) => structuredClone(entries.get(a.key as string) ?? null))
    .on("store|set", (a) => {
      if (a.key === "broken") throw new Error("disk full");
      entries.set(a.key as string, structuredClone(a.value));
      return null;
    })
    .on("store|delete", (a) => entries.delete(a.key as string))
    .on("store|save", () => null);
  return entries;
}

let file = 0;
beforeEach(() => fake.reset());
afterEach(() => expect(fake.unexpected).toEqual([]));

describe("host files", () => {
  it("reads a key from the host once, then answers from what it wrote or read", async () => {
    const entries = hostFile();
    entries.set("index", [{ id: "a" }]);
    const kv = await hostFiles.open(`f${file++}.json`);
    expect(await kv.get("index")).toEqual([{ id: "a" }]);
    expect(await kv.get("index")).toEqual([{ id: "a" }]);
    await kv.set("conv:a", { messages: [1, 2] });
    expect(await kv.get("conv:a")).toEqual({ messages: [1, 2] });
    expect(fake.argsOf("store|get")).toHaveLength(1);
    expect(entries.get("conv:a")).toEqual({ messages: [1, 2] });
  });

  it("stores a missing value as null", async () => {
    const entries = hostFile();
    const kv = await hostFiles.open(`f${file++}.json`);
    await kv.set("empty", undefined);
    expect(fake.argsOf("store|set")).toEqual([
      { path: `f${file - 1}.json`, key: "empty", value: null },
    ]);
    expect(entries.get("empty")).toBeNull();
    expect(await kv.get("empty")).toBeNull();
  });

  it("hands out and keeps copies", async () => {
    hostFile();
    const kv = await hostFiles.open(`f${file++}.json`);
    const value = { messages: ["first"] };
    await kv.set("conv:a", value);
    value.messages.push("changed after set");
    const read = (await kv.get("conv:a")) as { messages: string[] };
    read.messages.push("changed after get");
    expect(await kv.get("conv:a")).toEqual({ messages: ["first"] });
  });

  it("forgets a key whose write failed, and knows a deleted key is gone", async () => {
    const entries = hostFile();
    entries.set("broken", "on disk");
    const kv = await hostFiles.open(`f${file++}.json`);
    await expect(kv.set("broken", "new")).rejects.toThrow("disk full");
    expect(await kv.get("broken")).toBe("on disk");
    await kv.set("gone", 1);
    expect(await kv.delete("gone")).toBe(true);
    expect(await kv.get("gone")).toBeNull();
    expect(fake.argsOf("store|get").map((a) => a.key)).toEqual(["broken"]);
  });

  it("shares what it knows between handles of the same file", async () => {
    hostFile();
    const name = `f${file++}.json`;
    const first = await hostFiles.open(name);
    const second = await hostFiles.open(name);
    await first.set("index", ["x"]);
    expect(await second.get("index")).toEqual(["x"]);
    expect(fake.argsOf("store|get")).toEqual([]);
  });
});
