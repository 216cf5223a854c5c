// Services that a test starts, each killed when the test ends, whatever its outcome (a
// graceful stop waits for idle connections: proxy.test.ts tests it).
import { afterEach } from "vitest";
import type { ServerProcess } from "../../../driver/serverProcess.js";
import { startService } from "../../../driver/productService.js";

// Call at the top of a test file; yields the function that starts a service for one test.
export function servicesPerTest() {
  const running: ServerProcess[] = [];
  afterEach(async () => {
    await Promise.all(running.splice(0).map((service) => service.stop("SIGKILL")));
  });
  return async (database: string, args: string[] = []) => {
    const started = await startService(database, args);
    running.push(started.service);
    return started;
  };
}
