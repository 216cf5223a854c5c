// Runs in kestul's page: opens a store file for the first time while pinging the host with
// its cheapest command, back to back. The host answers a ping only between other work on its
// main loop, so the slowest ping bounds how long that loop stalled during the load.
import { pathHomeDir, storeLoad } from "../../interface/host/commands";

export interface LoadResult {
  /** From the load's call to its answer. */
  loadMs: number;
  /** The slowest ping's round trip while the load was under way. */
  longestPingMs: number;
  pings: number;
}

export async function loadWhilePinging(fileName: string): Promise<LoadResult> {
  let loadMs: number | undefined;
  const start = performance.now();
  const load = storeLoad({ path: fileName }).then(() => {
    loadMs = performance.now() - start;
  });
  let longestPingMs = 0;
  let pings = 0;
  while (loadMs === undefined) {
    const sent = performance.now();
    await pathHomeDir();
    longestPingMs = Math.max(longestPingMs, performance.now() - sent);
    pings++;
  }
  await load;
  return { loadMs, longestPingMs, pings };
}
