import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import { openableTarget } from "../../markdown/linkTargets";
import { pageRenderer } from "../../markdown/pageRenderer";
import { AnswerBlocks } from "./answerBlocks";
import { dropSlices } from "./blockSlices";

// While its blocks are on their way, an answer shows its end as plain text: as much as a screen
// shows, without laying out the whole of a long one twice.
const PLAIN_TAIL = 4000;

interface AssistantMessageProps {
  /** The answer's own key, the same while it grows. */
  answerKey: string;
  content: string;
  onOpenLink: (url: string) => void;
}

/** The agent's answer as Markdown. The HTML is built from the text by the Markdown renderer,
 * which writes no markup of the text's own; links never navigate the window. Each top-level
 * block is an element of its own: while the answer grows, only the blocks that changed are
 * replaced, and an answer drawn anew shows its end first. The renderer works apart from the page's main thread; until its first blocks of the
 * answer arrive, the answer's end is shown as plain text. */
export function AssistantMessage({ answerKey, content, onOpenLink }: AssistantMessageProps) {
  const [blocks, setBlocks] = useState(() => pageRenderer.cached(content) ?? null);
  const body = useRef<HTMLDivElement>(null);
  const shown = useRef<AnswerBlocks | null>(null);
  useEffect(() => {
    const cached = pageRenderer.cached(content);
    if (cached) setBlocks(cached);
    else pageRenderer.render(answerKey, content, setBlocks);
  }, [answerKey, content]);
  useEffect(() => () => pageRenderer.forget(answerKey), [answerKey]);
  useLayoutEffect(() => {
    if (!blocks || !body.current) return;
    shown.current ??= new AnswerBlocks(
      body.current,
      () => body.current?.closest(".thread-scroll") ?? null,
    );
    shown.current.show(blocks);
  }, [blocks]);
  useEffect(
    () => () => {
      if (shown.current) dropSlices(shown.current);
    },
    [],
  );
  const classes = "thread-msg thread-msg-assistant markdown-body";
  if (!blocks) {
    return (
      <div key="text" class={`${classes} thread-msg-plain`}>
        {content.length > PLAIN_TAIL ? `…${content.slice(-PLAIN_TAIL)}` : content}
      </div>
    );
  }
  const onClick = (event: MouseEvent) => {
    const link = (event.target as Element | null)?.closest("a");
    if (!link) return;
    event.preventDefault();
    const target = openableTarget(link.getAttribute("href") ?? "");
    if (target) onOpenLink(target);
  };
  return <div key="html" ref={body} class={classes} onClick={onClick} />;
}
