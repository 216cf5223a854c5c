/** One named JSON file of the host's key-value store; values read are independent copies. */
export interface KvFile {
  get(key: string): Promise<unknown | null>;
  set(key: string, value: unknown): Promise<void>;
  delete(key: string): Promise<boolean>;
  save(): Promise<void>;
}

/** Opens a file in the application's data directory, creating it when missing. */
export interface KvFileStore {
  open(name: string): Promise<KvFile>;
}
