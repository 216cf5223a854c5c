// The agent proxy's cost: the time to the first byte of a streamed answer from the model API
// stand-in, asked straight and through kestul-service (token check, key swap, forwarding),
// alternately on warm connections.
import { benchOperatorKey, withModelApiBehindService } from "./lib/productService.js";
import { median, percentile } from "./lib/stats.js";
import { milliseconds, printTable, verdict } from "./lib/table.js";

const samples = 300;
const warmUp = 30;
const goalOverheadMs = 5;

// Milliseconds from sending the request to the first piece of its answer's body; the rest is
// read to the end.
async function firstByte(url: string, headers: Record<string, string>): Promise<number> {
  const started = performance.now();
  const response = await fetch(url, {
    method: "POST",
    headers: { "Content-Type": "application/json", "anthropic-version": "2023-06-01", ...headers },
    body: JSON.stringify({
      model: "stand-in",
      max_tokens: 100,
      stream: true,
      messages: [{ role: "user", content: "hello" }],
    }),
  });
  const reader = response.body!.getReader();
  const first = await reader.read();
  const elapsed = performance.now() - started;
  if (response.status !== 200 || first.done)
    throw new Error(`the answer failed: ${response.status}`);
  while (!(await reader.read()).done);
  return elapsed;
}

export async function benchServiceProxy(): Promise<void> {
  await withModelApiBehindService(async (modelApiUrl, client) => {
    const token = await client.signIn("bench");
    const direct = () => firstByte(`${modelApiUrl}/v1/messages`, { "x-api-key": benchOperatorKey });
    const proxied = () =>
      firstByte(`${client.baseUrl}/api/agent/v1/messages`, {
        Authorization: `Bearer ${token}`,
      });
    for (let index = 0; index < warmUp; index++) {
      await direct();
      await proxied();
    }
    const straight: number[] = [];
    const through: number[] = [];
    for (let index = 0; index < samples; index++) {
      straight.push(await direct());
      through.push(await proxied());
    }
    const overhead = median(through) - median(straight);
    printTable(
      `Agent proxy: time to the first byte of a streamed answer, ${samples} of each, alternately`,
      ["measure", "straight", "through the service", "goal", "result"],
      [
        ["median", milliseconds(median(straight), 2), milliseconds(median(through), 2), "", ""],
        [
          "p95",
          milliseconds(percentile(straight, 95), 2),
          milliseconds(percentile(through, 95), 2),
          "",
          "",
        ],
        [
          "overhead of the medians",
          "",
          milliseconds(overhead, 2),
          `≤ ${goalOverheadMs} ms`,
          verdict(overhead <= goalOverheadMs),
        ],
      ],
    );
  });
}
