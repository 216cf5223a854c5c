import { useCallback, useEffect, useRef, useState } from "preact/hooks";

// Within this distance of the end the thread counts as read to the end, and follows new rows.
const AT_BOTTOM_SLACK = 48;
// Blocks above the view are laid out at a guessed height until they come near it, so the end
// moves a little as those near it are laid out; a jump to the end follows it for a few frames.
const END_FRAMES = 10;

export interface ScrollFollower {
  /** The thread's scroll container, to be given to the element. */
  containerRef: (element: HTMLElement | null) => void;
  isAtBottom: boolean;
  scrollToBottom(behavior?: ScrollBehavior): void;
  /** Shows the end at once, before the next paint: a thread opened paints its end first. */
  jumpToEnd(): void;
}

/** `ScrollFollower`: keeps the thread at its end while the reader is near it. The flag outlives
 * the thread view (the root holds the follower), so it keeps its value between threads. */
export function useScrollFollower(history: unknown, live: unknown): ScrollFollower {
  const [isAtBottom, setAtBottom] = useState(true);
  const atBottom = useRef(true);
  const container = useRef<HTMLElement | null>(null);
  const setFlag = (value: boolean) => {
    atBottom.current = value;
    setAtBottom(value);
  };

  const measure = useCallback(() => {
    const element = container.current;
    if (!element) return;
    const distance = element.scrollHeight - element.scrollTop - element.clientHeight;
    setFlag(distance <= AT_BOTTOM_SLACK);
  }, []);

  const containerRef = useCallback(
    (element: HTMLElement | null) => {
      container.current?.removeEventListener("scroll", measure);
      container.current = element;
      if (element) {
        // Reading positions only: scrolling is never held up.
        element.addEventListener("scroll", measure, { passive: true });
        measure();
      }
    },
    [measure],
  );

  const scrollToBottom = useCallback((behavior: ScrollBehavior = "smooth") => {
    const element = container.current;
    if (element) element.scrollTo({ top: element.scrollHeight, behavior });
    setFlag(true);
  }, []);

  const jumpToEnd = useCallback(() => {
    let frames = 0;
    const jump = () => {
      const element = container.current;
      if (!element) return;
      element.scrollTop = element.scrollHeight;
      setFlag(true);
      const left = element.scrollHeight - element.scrollTop - element.clientHeight;
      if (left > 1 && ++frames < END_FRAMES) requestAnimationFrame(jump);
    };
    jump();
  }, []);

  useEffect(() => {
    if (atBottom.current) scrollToBottom("smooth");
  }, [history, live, scrollToBottom]);

  return { containerRef, isAtBottom, scrollToBottom, jumpToEnd };
}
