import { PinToggle } from "./PinToggle";

interface ScreenHeaderProps {
  title: string;
  onBack: () => void;
  pinned?: boolean;
  /** The pin toggle shows only where this is given. */
  onTogglePin?: () => void;
}

/** The header row of the conversation, all-threads and settings screens. */
export function ScreenHeader({ title, onBack, pinned = false, onTogglePin }: ScreenHeaderProps) {
  return (
    <div class="conversation-header">
      <button type="button" class="back-button" title="back" onClick={onBack}>
        <span aria-hidden="true">‹</span> back
      </button>
      <span class="conv-header-title" title={title}>
        {title}
      </span>
      {onTogglePin && (
        <div class="conv-header-actions">
          <PinToggle pinned={pinned} onToggle={onTogglePin} />
        </div>
      )}
    </div>
  );
}
