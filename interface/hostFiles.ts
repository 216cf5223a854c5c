// The host's key-value store, one named file at a time. The page is the only writer of its
// files, so it remembers what it last wrote or read for each key: reading a key again needs
// no round trip to the host, which for a thread of 200 messages is most of an append's cost.
// Values handed out and taken in are copies, as the host's own are.
import * as host from "./host";
import type { KvFile, KvFileStore } from "./session/keyValueFile";

type Known = Map<string, unknown>; // key → last value seen (null: no such key)

const knownByFile = new Map<string, Known>();

function cachedFile(name: string, known: Known): KvFile {
  return {
    async get(key) {
      if (!known.has(key)) known.set(key, await host.storeGet(name, key));
      return structuredClone(known.get(key) ?? null);
    },
    async set(key, value) {
      const copy = structuredClone(value);
      known.delete(key); // unknown until the host has it
      await host.storeSet(name, key, copy);
      known.set(key, copy);
    },
    async delete(key) {
      known.delete(key);
      const removed = await host.storeDelete(name, key);
      known.set(key, null);
      return removed;
    },
    save: () => host.storeSave(name),
  };
}

export const hostFiles: KvFileStore = {
  async open(name) {
    await host.storeLoad(name);
    let known = knownByFile.get(name);
    if (!known) {
      known = new Map();
      knownByFile.set(name, known);
    }
    return cachedFile(name, known);
  },
};
