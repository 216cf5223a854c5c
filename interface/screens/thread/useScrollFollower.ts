import { useCallback, useEffect, useRef, useState } from "preact/hooks";

// Within this distance of the end the thread counts as read to the end, and follows new rows.
const AT_BOTTOM_SLACK = 48;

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
  const resizes = useRef<ResizeObserver | null>(null);
  const setFlag = (value: boolean) => {
    atBottom.current = value;
    setAtBottom(value);
  };

  // A smooth scroll to the end under way: the end may move away while it runs, as blocks on
  // the way are laid out at their real height, and the reader still counts as following.
  const following = useRef(false);
  const lastTop = useRef(0);

  const measure = useCallback(() => {
    const element = container.current;
    if (!element) return;
    const distance = element.scrollHeight - element.scrollTop - element.clientHeight;
    const onItsWay = following.current && element.scrollTop >= lastTop.current;
    following.current = onItsWay && distance > AT_BOTTOM_SLACK;
    lastTop.current = element.scrollTop;
    setFlag(distance <= AT_BOTTOM_SLACK || onItsWay);
  }, []);

  // The thread's content grows as answers arrive, as an answer's blocks come from the renderer,
  // and as blocks near the view are laid out at their real height instead of a guessed one: a
  // reader at the end stays there, before the next paint.
  const keepAtEnd = useCallback(() => {
    const element = container.current;
    if (element && atBottom.current) element.scrollTop = element.scrollHeight;
  }, []);

  const containerRef = useCallback(
    (element: HTMLElement | null) => {
      container.current?.removeEventListener("scroll", measure);
      resizes.current?.disconnect();
      container.current = element;
      if (element) {
        // Reading positions only: scrolling is never held up.
        element.addEventListener("scroll", measure, { passive: true });
        resizes.current = new ResizeObserver(keepAtEnd);
        for (const child of element.children) resizes.current.observe(child);
        measure();
      }
    },
    [measure, keepAtEnd],
  );

  const scrollToBottom = useCallback((behavior: ScrollBehavior = "smooth") => {
    const element = container.current;
    following.current = behavior === "smooth";
    if (element) {
      lastTop.current = element.scrollTop;
      element.scrollTo({ top: element.scrollHeight, behavior });
    }
    setFlag(true);
  }, []);

  const jumpToEnd = useCallback(() => {
    setFlag(true);
    keepAtEnd();
  }, [keepAtEnd]);

  useEffect(() => {
    if (atBottom.current) scrollToBottom("smooth");
  }, [history, live, scrollToBottom]);

  return { containerRef, isAtBottom, scrollToBottom, jumpToEnd };
}
