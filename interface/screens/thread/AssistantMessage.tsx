import { useLayoutEffect, useMemo, useRef } from "preact/hooks";
import type { GrowingAnswer } from "../../markdown/growingAnswer";
import { openableTarget } from "../../markdown/linkTargets";
import { showBlocks } from "./answerBlocks";
import { useMarkdown } from "./useMarkdown";

interface AssistantMessageProps {
  content: string;
  onOpenLink: (url: string) => void;
}

/** The agent's answer as Markdown. The HTML is built from the text by the Markdown renderer,
 * which writes no markup of the text's own; links never navigate the window. Each top-level
 * block is an element of its own: while the answer grows, only the blocks that changed are
 * replaced. Until the renderer has arrived (an answer shown within moments of the start), the
 * answer is shown as plain text. */
export function AssistantMessage({ content, onOpenLink }: AssistantMessageProps) {
  const markdown = useMarkdown();
  const answer = useRef<GrowingAnswer | null>(null);
  const body = useRef<HTMLDivElement>(null);
  const shown = useRef<readonly string[]>([]);
  if (markdown) answer.current ??= new markdown.GrowingAnswer();
  const growing = answer.current;
  const blocks = useMemo(() => growing?.blocks(content) ?? null, [growing, content]);
  useLayoutEffect(() => {
    if (!blocks || !body.current) return;
    showBlocks(body.current, shown.current, blocks);
    shown.current = blocks;
  }, [blocks]);
  const classes = "thread-msg thread-msg-assistant markdown-body";
  if (!blocks) {
    return (
      <div key="text" class={`${classes} thread-msg-plain`}>
        {content}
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
