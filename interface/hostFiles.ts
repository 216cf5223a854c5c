// The host's key-value store, one named file at a time.
import * as host from "./host";
import type { KvFileStore } from "./session/keyValueFile";

export const hostFiles: KvFileStore = {
  async open(name) {
    await host.storeLoad(name);
    return {
      get: (key) => host.storeGet(name, key),
      set: (key, value) => host.storeSet(name, key, value),
      delete: (key) => host.storeDelete(name, key),
      save: () => host.storeSave(name),
    };
  },
};
