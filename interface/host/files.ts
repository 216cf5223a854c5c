// The host's key-value store, one named file at a time. The page is the only writer of its
// files, so it remembers what it last wrote or read for each key, as the JSON text that went
// over the bridge: reading a key again needs no round trip to the host, which for a thread of
// 200 messages is most of an append's cost. Every read parses that text afresh, so values
// handed out are copies, as the host's own are.
import { storeDelete, storeGet, storeLoad, storeSave, storeSet } from "./commands";
import type { KvFile, KvFileStore } from "../lib/keyValueFile";

type Known = Map<string, string>; // key → JSON text of the last value seen ("null": no such key)

const knownByFile = new Map<string, Known>();

function cachedFile(name: string, known: Known): KvFile {
  return {
    async get(key) {
      let json = known.get(key);
      if (json === undefined) {
        json = await storeGet.text({ path: name, key }); // "null" when the key is missing
        known.set(key, json);
      }
      return JSON.parse(json) as unknown;
    },
    async set(key, value) {
      known.delete(key); // unknown until the host has it
      // The value goes as the text that is kept, rather than as another copy.
      const json = JSON.stringify(value ?? null);
      await storeSet.text({ path: name, key }, { value: json });
      known.set(key, json);
    },
    async delete(key) {
      known.delete(key);
      const removed = await storeDelete({ path: name, key });
      known.set(key, "null");
      return removed;
    },
    // Resolves once the file is durable on disk.
    save: () => storeSave({ path: name }),
  };
}

export const hostFiles: KvFileStore = {
  async open(name) {
    await storeLoad({ path: name });
    let known = knownByFile.get(name);
    if (!known) {
      known = new Map();
      knownByFile.set(name, known);
    }
    return cachedFile(name, known);
  },
};
