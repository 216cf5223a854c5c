// The input bar's attached files: those the screen seeds it with, those dropped on the window,
// and the chips' removal; the count goes to the screen, which sizes the window by it.

import { useEffect, useState } from "preact/hooks";
import type { DragDropEvent } from "../host/events";
import type { HostEventSource } from "../host/ports";
import { ignore } from "../lib/ignore";
import { attachPaths } from "./inputBarRules";

export interface AttachedFilesOptions {
  seedFiles: readonly string[] | undefined;
  onSeedConsumed: (() => void) | undefined;
  dragDrop: HostEventSource<DragDropEvent> | undefined;
  onFileCountChange: ((count: number) => void) | undefined;
  /** The field takes the focus back once files are attached or removed. */
  focusField: () => void;
}

export interface AttachedFiles {
  files: string[];
  /** Something is dragged over the window. */
  dragOver: boolean;
  remove(position: number): void;
  clear(): void;
}

export function useAttachedFiles({
  seedFiles,
  onSeedConsumed,
  dragDrop,
  onFileCountChange,
  focusField,
}: AttachedFilesOptions): AttachedFiles {
  const [files, setFiles] = useState<string[]>([]);
  const [dragOver, setDragOver] = useState(false);

  useEffect(() => {
    onFileCountChange?.(files.length);
  }, [files.length]);

  useEffect(() => {
    if (!seedFiles || seedFiles.length === 0) return;
    setFiles((attached) => attachPaths(attached, seedFiles));
    focusField();
    onSeedConsumed?.();
  }, [seedFiles]);

  useEffect(() => {
    if (!dragDrop) return;
    let gone = false;
    let stop: (() => void) | null = null;
    const follow = (event: DragDropEvent): void => {
      setDragOver(event.type === "enter" || event.type === "over");
      if (event.type !== "drop") return;
      setFiles((attached) => attachPaths(attached, event.paths ?? []));
      focusField();
    };
    // The host may confirm the listener after the bar has gone.
    Promise.resolve(dragDrop(follow)).then(
      (unlisten) => (gone ? unlisten() : (stop = unlisten)),
      ignore,
    );
    return () => {
      gone = true;
      stop?.();
    };
  }, [dragDrop]);

  return {
    files,
    dragOver,
    remove(position) {
      setFiles((attached) => attached.filter((_, index) => index !== position));
      focusField();
    },
    clear() {
      setFiles([]);
    },
  };
}
