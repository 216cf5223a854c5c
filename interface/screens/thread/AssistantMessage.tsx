import { openableTarget, renderAssistantMessage } from "../../markdown/renderMarkdown";

interface AssistantMessageProps {
  content: string;
  onOpenLink: (url: string) => void;
}

/** The agent's answer as Markdown. The HTML is built from the text by the Markdown renderer,
 * which writes no markup of the text's own; links never navigate the window. */
export function AssistantMessage({ content, onOpenLink }: AssistantMessageProps) {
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
      dangerouslySetInnerHTML={{ __html: renderAssistantMessage(content) }}
    />
  );
}
