import { vi } from "vitest";
import type { KvFile, KvFileStore } from "../../../interface/lib/keyValueFile";

import { settle } from "../../lib/settle";

/** Fakes the timers the session classes use; setImmediate stays real for `settle`. */
export function useFakeTimers(): void {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval"] });
}

export type KvOperation = "get" | "set" | "delete" | "save";

/**
 * An in-memory key-value file. Like the host's, each operation answers on a later
 * turn, and values go in and come out as copies. Calls are logged as "op key".
 */
export class FakeKvFile implements KvFile {
  readonly data: Map<string, unknown>;
  readonly calls: string[] = [];
  readonly failing = new Set<KvOperation>();
  /** Keys whose writes fail. */
  readonly failingSets = new Set<string>();

  constructor(entries: Record<string, unknown> = {}) {
    this.data = new Map(Object.entries(structuredClone(entries)));
  }

  async get(key: string): Promise<unknown | null> {
    await this.begin("get", key);
    return this.data.has(key) ? structuredClone(this.data.get(key)) : null;
  }

  async set(key: string, value: unknown): Promise<void> {
    const copy = structuredClone(value);
    await this.begin("set", key);
    this.data.set(key, copy);
  }

  async delete(key: string): Promise<boolean> {
    await this.begin("delete", key);
    return this.data.delete(key);
  }

  async save(): Promise<void> {
    await this.begin("save");
  }

  callsOf(operation: KvOperation): string[] {
    return this.calls.filter((call) => call.split(" ")[0] === operation);
  }

  private async begin(operation: KvOperation, key?: string): Promise<void> {
    this.calls.push(key === undefined ? operation : `${operation} ${key}`);
    await settle("immediate");
    if (this.failing.has(operation) || (operation === "set" && this.failingSets.has(key!))) {
      throw new Error(`${operation} failed`);
    }
  }
}

/** Opens only the files it was given; any other name is noted in `unexpected` and refused. */
export class FakeKvFileStore implements KvFileStore {
  readonly opened: string[] = [];

  constructor(
    private readonly files: Record<string, FakeKvFile | Error>,
    private readonly unexpected: string[],
  ) {}

  async open(name: string): Promise<KvFile> {
    this.opened.push(name);
    await settle("immediate");
    const file = this.files[name];
    if (file === undefined) {
      this.unexpected.push(`open ${name}`);
      throw new Error(`unexpected open of ${name}`);
    }
    if (file instanceof Error) throw file;
    return file;
  }
}
