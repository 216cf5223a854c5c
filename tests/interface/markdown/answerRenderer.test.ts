import { describe, expect, it, vi } from "vitest";
import { AnswerCache } from "../../../interface/markdown/answerCache";
import type { AnswerReply, AnswerRequest } from "../../../interface/markdown/answerMessages";
import { AnswerRenderer, type RendererPort } from "../../../interface/markdown/answerRenderer";
import { answerWork } from "../../../interface/markdown/answerWork";
import { pageRenderer } from "../../../interface/markdown/pageRenderer";
import { renderAssistantMessage } from "../../../interface/markdown/growingAnswer";

// The renderer's work behind a port that answers only when the test says so, as a busy worker.
function heldPort() {
  const work = answerWork();
  const received: AnswerRequest[] = [];
  const held: AnswerReply[] = [];
  const port: RendererPort = {
    onmessage: null,
    postMessage(request) {
      received.push(request);
      const reply = work(request);
      if (reply) held.push(reply);
    },
    close: vi.fn(),
  };
  const answerAll = () => {
    while (held.length > 0) port.onmessage?.({ data: held.shift()! } as MessageEvent<AnswerReply>);
  };
  return { port, received, answerAll };
}

const texts = (requests: AnswerRequest[]) =>
  requests.map((request) => ("forget" in request ? `forget ${request.key}` : request.content));

describe("AnswerRenderer", () => {
  it("sends only the newest text of an answer while the worker has one", () => {
    const { port, received, answerAll } = heldPort();
    const renderer = new AnswerRenderer(() => port, new AnswerCache());
    const shown: string[] = [];
    const show = (blocks: readonly string[]) => shown.push(blocks.join("\n"));
    for (const text of ["# a", "# a\n\nb", "# a\n\nb c", "# a\n\nb c d"]) {
      renderer.render("m1", text, show);
    }
    answerAll();
    answerAll();
    expect(texts(received)).toEqual(["# a", "# a\n\nb c d"]);
    expect(shown).toEqual([renderAssistantMessage("# a"), renderAssistantMessage("# a\n\nb c d")]);
  });

  it("is sent only the blocks from the first that changed, and shows each text whole", () => {
    const { port, answerAll } = heldPort();
    const replies: AnswerReply[] = [];
    const renderer = new AnswerRenderer(() => port, new AnswerCache());
    renderer.start();
    const received = port.onmessage!;
    port.onmessage = (event) => {
      replies.push(event.data);
      received(event);
    };
    const shown: string[] = [];
    const pieces = ["# a\n\nb", "# a\n\nb\n\nc\n\nd", "# a\n\nb\n\nc\n\nd\n\n- e", "# z"];
    for (const text of pieces) {
      renderer.render("m1", text, (blocks) => shown.push(blocks.join("\n")));
      answerAll();
    }
    expect(replies.map(({ from, blocks }) => [from, blocks.length])).toEqual([
      [0, 2],
      [2, 2],
      [4, 1],
      [0, 1],
    ]);
    expect(shown).toEqual(pieces.map(renderAssistantMessage));
  });

  it("keeps answers apart and answers a text rendered before from its cache", () => {
    const { port, answerAll } = heldPort();
    const renderer = new AnswerRenderer(() => port, new AnswerCache());
    const shown = new Map<string, string>();
    renderer.render("m1", "one", (blocks) => shown.set("m1", blocks.join("")));
    renderer.render("m2", "two", (blocks) => shown.set("m2", blocks.join("")));
    answerAll();
    expect(Object.fromEntries(shown)).toEqual({ m1: "<p>one</p>", m2: "<p>two</p>" });
    expect(renderer.cached("two")).toEqual(["<p>two</p>"]);
  });

  it("hands nothing on for a forgotten answer, even to a new one under its key", () => {
    const { port, received, answerAll } = heldPort();
    const renderer = new AnswerRenderer(() => port, new AnswerCache());
    const shown: string[] = [];
    renderer.render("m1", "old", (blocks) => shown.push(`first ${blocks.join("")}`));
    renderer.forget("m1");
    renderer.render("m1", "new", (blocks) => shown.push(`second ${blocks.join("")}`));
    answerAll();
    expect(texts(received)).toEqual(["old", "forget m1", "new"]);
    expect(shown).toEqual(["second <p>new</p>"]);
  });

  it("closes an idle renderer and opens one again for the next answer", () => {
    vi.useFakeTimers();
    try {
      // Each opening a fresh worker, which knows nothing of what the last one rendered.
      const [first, second] = [heldPort(), heldPort()];
      const open = vi.fn().mockReturnValueOnce(first.port).mockReturnValueOnce(second.port);
      const { port } = first;
      const renderer = new AnswerRenderer(open, new AnswerCache());
      const shown: string[] = [];
      renderer.render("m1", "# a\n\nb", (blocks) => shown.push(blocks.join("")));
      first.answerAll();
      vi.advanceTimersByTime(14_000);
      expect(port.close).not.toHaveBeenCalled();
      vi.advanceTimersByTime(1_000);
      expect(port.close).toHaveBeenCalledOnce();
      // The same answer grown meanwhile renders in full from a fresh renderer.
      renderer.render("m1", "# a\n\nb c", (blocks) => shown.push(blocks.join("")));
      second.answerAll();
      expect(open).toHaveBeenCalledTimes(2);
      expect(shown).toEqual(["<h1>a</h1><p>b</p>", "<h1>a</h1><p>b c</p>"]);
    } finally {
      vi.useRealTimers();
    }
  });

  it("closes the renderer at once when the last answer it rendered is no longer shown", () => {
    const { port, answerAll } = heldPort();
    const open = vi.fn(() => port);
    const renderer = new AnswerRenderer(open, new AnswerCache());
    renderer.render("m1", "one", () => undefined);
    renderer.render("m2", "two", () => undefined);
    answerAll();
    renderer.forget("m1");
    expect(port.close).not.toHaveBeenCalled();
    renderer.forget("m2");
    expect(port.close).toHaveBeenCalledOnce();
    // Shown again, the answers come from the page's cache; the worker starts only for a new text.
    expect(renderer.cached("two")).toEqual(["<p>two</p>"]);
    expect(open).toHaveBeenCalledOnce();
  });
});

describe("pageRenderer", () => {
  it("renders on the main thread where no worker starts", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const blocks = await new Promise<readonly string[]>((resolve) =>
      pageRenderer.render("answer", "# here\n\nall the same", resolve),
    );
    expect(blocks).toEqual(["<h1>here</h1>", "<p>all the same</p>"]);
    expect(console.warn).toHaveBeenCalledWith(
      "[markdown] no worker started: answers are rendered on the page's main thread",
    );
  });
});
