import { useRef } from "preact/hooks";
import type { GrowingAnswer } from "../../markdown/growingAnswer";
import { openableTarget } from "../../markdown/linkTargets";
import { useMarkdown } from "./useMarkdown";

interface AssistantMessageProps {
  content: string;
  onOpenLink: (url: string) => void;
}

/** The agent's answer as Markdown. The HTML is built from the text by the Markdown renderer,
 * which writes no markup of the text's own; links never navigate the window. While the answer
 * grows, only its last block is rendered again. Until the renderer has arrived (an answer shown
 * within moments of the start), the answer is shown as plain text. */
export function AssistantMessage({ content, onOpenLink }: AssistantMessageProps) {
  const markdown = useMarkdown();
  const answer = useRef<GrowingAnswer | null>(null);
  if (markdown) answer.current ??= new markdown.GrowingAnswer();
  const classes = "thread-msg thread-msg-assistant markdown-body";
  if (!answer.current) {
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
  return (
    <div
      key="html"
      class={classes}
      onClick={onClick}
      dangerouslySetInnerHTML={{ __html: answer.current.html(content) }}
    />
  );
}
