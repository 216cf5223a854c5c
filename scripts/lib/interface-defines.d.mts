/** esbuild's defines of the build's settings, from its interface-settings.json. */
export function interfaceDefines(settingsFile: string): Promise<Record<string, string>>;
