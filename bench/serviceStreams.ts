// Many answers streaming through kestul-service at once: 1,000 streamed answers from the model
// API stand-in, each 20 pieces over 10 s, asked 1 ms apart so that all are under way together,
// straight from the stand-in and through the service (100 accounts, 10 answers each), twice
// each way, alternately, so that both ways meet much the same load from the rest of the
// machine. Every answer must arrive whole; the first byte should come through the service
// within 5 ms of the stand-in's own (medians), in at most 200 MB.
import { request as httpRequest } from "node:http";
import { peakResidentBytes } from "./lib/processTree.js";
import { benchOperatorKey, withModelApiBehindService } from "./lib/productService.js";
import { sleep } from "./lib/sleep.js";
import { median } from "./lib/stats.js";
import { megabytes, milliseconds, printTable, verdict } from "./lib/table.js";

const answers = 1000;
const accounts = 100;
const pieces = 20;
const pieceEveryMs = 500;
const startEveryMs = 1;
const goalOverheadMs = 5;
const goalMemoryBytes = 200e6;
// An answer that has not ended by then counts as broken.
const answerTimeoutMs = 60_000;

const expectedPieces = Array.from({ length: pieces }, (_, index) => `piece ${index + 1} `);

interface Streamed {
  firstByteMs: number;
  intact: boolean;
}

// Whether a streamed answer holds every piece, in order, and its end.
function intact(text: string) {
  const events = text
    .split("\n\n")
    .filter((block) => block.startsWith("event: "))
    .map((block) => JSON.parse(block.slice(block.indexOf("data: ") + 6)));
  const deltas = events
    .filter((event) => event.type === "content_block_delta")
    .map((event) => event.delta.text);
  return (
    JSON.stringify(deltas) === JSON.stringify(expectedPieces) &&
    events.at(-1)?.type === "message_stop"
  );
}

// One streamed answer on a connection of its own.
function stream(url: string, headers: Record<string, string>): Promise<Streamed> {
  const body = JSON.stringify({
    model: "stand-in",
    max_tokens: 100,
    stream: true,
    messages: [{ role: "user", content: `slow: ${pieces} ${pieceEveryMs}` }],
  });
  const started = performance.now();
  return new Promise((resolveStreamed) => {
    let firstByteMs = Number.NaN;
    const broken = () => resolveStreamed({ firstByteMs, intact: false });
    const asked = httpRequest(
      url,
      {
        method: "POST",
        agent: false,
        headers: {
          "Content-Type": "application/json",
          "anthropic-version": "2023-06-01",
          ...headers,
        },
      },
      (response) => {
        const chunks: Buffer[] = [];
        response.on("data", (chunk: Buffer) => {
          if (chunks.length === 0) firstByteMs = performance.now() - started;
          chunks.push(chunk);
        });
        response.on("end", () =>
          resolveStreamed({
            firstByteMs,
            intact: response.statusCode === 200 && intact(Buffer.concat(chunks).toString("utf8")),
          }),
        );
        response.on("error", broken);
      },
    );
    asked.setTimeout(answerTimeoutMs, () => asked.destroy());
    asked.on("error", broken);
    asked.end(body);
  });
}

const rounds = 2;

async function streamAll(ask: (index: number) => Promise<Streamed>): Promise<Streamed[]> {
  const asked: Promise<Streamed>[] = [];
  for (let index = 0; index < answers; index++) {
    asked.push(ask(index));
    await sleep(startEveryMs);
  }
  return Promise.all(asked);
}

function summary(results: Streamed[]) {
  const firstBytes = results.filter((one) => one.intact).map((one) => one.firstByteMs);
  return {
    whole: firstBytes.length,
    firstByte: firstBytes.length > 0 ? median(firstBytes) : Number.NaN,
  };
}

export async function benchServiceStreams(): Promise<void> {
  await withModelApiBehindService(async (modelApiUrl, client, service) => {
    const tokens: string[] = [];
    for (let index = 0; index < accounts; index++)
      tokens.push(await client.signIn(`bench${index}`));
    const straightResults: Streamed[] = [];
    const throughResults: Streamed[] = [];
    for (let round = 0; round < rounds; round++) {
      straightResults.push(
        ...(await streamAll(() =>
          stream(`${modelApiUrl}/v1/messages`, { "x-api-key": benchOperatorKey }),
        )),
      );
      throughResults.push(
        ...(await streamAll((index) =>
          stream(`${client.baseUrl}/api/agent/v1/messages`, {
            Authorization: `Bearer ${tokens[index % accounts]}`,
          }),
        )),
      );
    }
    const straight = summary(straightResults);
    const through = summary(throughResults);
    const peak = peakResidentBytes(service.pid);
    const overhead = through.firstByte - straight.firstByte;
    printTable(
      `${answers} answers streaming at once, ${pieces} pieces over ` +
        `${(pieces * pieceEveryMs) / 1000} s each, asked ${startEveryMs} ms apart, ` +
        `${rounds} times each way`,
      ["measure", "straight", "through the service", "goal", "result"],
      [
        [
          "answers whole",
          String(straight.whole),
          String(through.whole),
          `${answers * rounds}`,
          verdict(through.whole === answers * rounds),
        ],
        [
          "first byte (median)",
          milliseconds(straight.firstByte, 2),
          milliseconds(through.firstByte, 2),
          "",
          "",
        ],
        [
          "later by",
          "",
          milliseconds(overhead, 2),
          `≤ ${goalOverheadMs} ms`,
          verdict(overhead <= goalOverheadMs),
        ],
        [
          "service memory at most",
          "",
          megabytes(peak),
          `≤ ${megabytes(goalMemoryBytes)}`,
          verdict(peak <= goalMemoryBytes),
        ],
      ],
    );
  });
}
