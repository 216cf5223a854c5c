import type { RunStatus } from "../../protocol/sidecarLines";
import type { SlashCommand } from "../agent/types";
import { InputBar } from "../input-bar/InputBar";
import { ignore } from "../lib/ignore";
import type { DragDropEvent } from "../host/events";
import type { HostEventSource } from "../host/ports";
import type { ConversationSummary } from "../threads/storeTypes";
import { RecentThreads } from "./RecentThreads";

interface HomeScreenProps {
  pinned: boolean;
  availableCommands: readonly SlashCommand[];
  conversations: readonly ConversationSummary[];
  activeQueryIds: readonly string[];
  getRunStatus: (id: string) => RunStatus;
  seedFiles: readonly string[];
  onSubmit: (text: string, paths: string[]) => void;
  onTogglePin: () => void;
  onShowSettings: () => void;
  onFileCountChange: (count: number) => void;
  onSlashMenuHeightChange: (height: number) => void;
  onSeedConsumed: () => void;
  onOpenThread: (id: string) => void;
  onShowAllThreads: () => void;
  dragDrop?: HostEventSource<DragDropEvent>;
}

/** The prompt at the window's top and the most recent threads under it. */
export function HomeScreen(props: HomeScreenProps) {
  return (
    <div class="spotlight-container">
      <InputBar
        status="idle"
        pinned={props.pinned}
        availableCommands={props.availableCommands}
        onSubmit={props.onSubmit}
        onAbort={ignore}
        onTogglePin={props.onTogglePin}
        onAvatarClick={props.onShowSettings}
        onFileCountChange={props.onFileCountChange}
        onSlashMenuHeightChange={props.onSlashMenuHeightChange}
        seedFiles={props.seedFiles}
        onSeedConsumed={props.onSeedConsumed}
        menuBelow
        dragDrop={props.dragDrop}
      />
      <RecentThreads
        conversations={props.conversations}
        onSelect={props.onOpenThread}
        onShowAll={props.onShowAllThreads}
        activeQueryIds={props.activeQueryIds}
        getRunStatus={props.getRunStatus}
      />
    </div>
  );
}
