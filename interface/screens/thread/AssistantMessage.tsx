import { useRef } from "preact/hooks";
import { GrowingAnswer } from "../../markdown/growingAnswer";
import { openableTarget } from "../../markdown/renderMarkdown";

interface AssistantMessageProps {
  content: string;
  onOpenLink: (url: string) => void;
}

/** The agent's answer as Markdown. The HTML is built from the text by the Markdown renderer,
 * which writes no markup of the text's own; links never navigate the window. While the answer
 * grows, only its last block is rendered again. */
export function AssistantMessage({ content, onOpenLink }: AssistantMessageProps) {
  const answer = useRef<GrowingAnswer | null>(null);
  answer.current ??= new GrowingAnswer();
  const onClick = (event: MouseEvent) => {
    const link = (event.target as Element | null)?.closest("a");
    if (!link) return;
    event.preventDefault();
    const target = openableTarget(link.getAttribute("href") ?? "");
    if (target) onOpenLink(target);
  };
  return (
    <div
      class="thread-msg thread-msg-assistant markdown-body"
      onClick={onClick}
      dangerouslySetInnerHTML={{ __html: answer.current.html(content) }}
    />
  );
}
