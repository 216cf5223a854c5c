import { ScreenHeader } from "../components/ScreenHeader";
import type { ConversationSummary } from "../threads/storeTypes";
import { AllThreadsList } from "./AllThreadsList";

interface AllThreadsScreenProps {
  conversations: readonly ConversationSummary[];
  onSelect: (id: string) => void;
  onBack: () => void;
}

export function AllThreadsScreen({ conversations, onSelect, onBack }: AllThreadsScreenProps) {
  return (
    <div class="spotlight-container">
      <ScreenHeader title="all threads" onBack={onBack} />
      <AllThreadsList conversations={conversations} onSelect={onSelect} />
    </div>
  );
}
