import type { ComponentChildren } from "preact";
import { useState } from "preact/hooks";
import { ActionRow } from "../components/ActionRow";
import { KeyCaps } from "../components/KeyCaps";
import { ScreenHeader } from "../components/ScreenHeader";
import { version } from "../lib/config";
import { ignore } from "../lib/ignore";
import { counted } from "../lib/text";
import { captureScreenshotKeys, toggleWindowKeys } from "../lib/platform";

interface SettingsScreenProps {
  conversationCount: number;
  onBack: () => void;
  onSignOut: () => void;
  /** Yields how many other sessions were revoked. */
  onSignOutEverywhere: () => Promise<number>;
  onDeleteAllConversations: () => Promise<void>;
}

interface SettingsSectionProps {
  /** The section's number, shown but not read out. */
  index: string;
  title: string;
  children: ComponentChildren;
}

function SettingsSection({ index, title, children }: SettingsSectionProps) {
  return (
    <section class="settings-section" aria-label={title}>
      <h2 class="settings-section-title">
        {/* One flex item, so that the space after the number stays. */}
        <span>
          <span aria-hidden="true">{index}</span> {title}
        </span>
      </h2>
      {children}
    </section>
  );
}

function InfoRow({ label, children }: { label: string; children: ComponentChildren }) {
  return (
    <div class="settings-row">
      <span class="label">{label}</span>
      {children}
    </div>
  );
}

function SignOutEverywhereRow({
  onSignOutEverywhere,
}: Pick<SettingsScreenProps, "onSignOutEverywhere">) {
  const [revoking, setRevoking] = useState(false);
  const [revoked, setRevoked] = useState<number | null>(null);
  const revoke = async (): Promise<void> => {
    setRevoking(true);
    try {
      setRevoked(await onSignOutEverywhere());
    } finally {
      setRevoking(false);
    }
  };
  const label = revoking
    ? "revoking…"
    : revoked !== null
      ? `revoked ${counted(revoked, "other session")}`
      : "sign out all other devices";
  return (
    <ActionRow label={label} disabled={revoking} onActivate={() => void revoke().catch(ignore)} />
  );
}

function DeleteAllRow({
  conversationCount,
  onDeleteAllConversations,
}: Pick<SettingsScreenProps, "conversationCount" | "onDeleteAllConversations">) {
  const [confirming, setConfirming] = useState(false);
  const [deleting, setDeleting] = useState(false);
  if (!confirming) {
    return (
      <ActionRow
        label="delete all threads"
        danger
        disabled={conversationCount === 0}
        onActivate={() => setConfirming(true)}
      />
    );
  }
  const remove = async (): Promise<void> => {
    setDeleting(true);
    try {
      await onDeleteAllConversations();
      setConfirming(false);
    } catch {
      // The confirmation stays, ready to try again.
    } finally {
      setDeleting(false);
    }
  };
  return (
    <div class="danger-confirm">
      <p class="danger-confirm-text">delete {counted(conversationCount, "thread")}. no undo.</p>
      <div class="danger-confirm-buttons">
        <button
          type="button"
          class="danger-cancel-btn"
          disabled={deleting}
          onClick={() => setConfirming(false)}
        >
          cancel
        </button>
        <button
          type="button"
          class="danger-confirm-btn"
          disabled={deleting}
          onClick={() => void remove()}
        >
          {deleting ? "deleting…" : "delete"}
        </button>
      </div>
    </div>
  );
}

/** The account, the two shortcuts, the stored threads and the version; every flag starts afresh. */
export function SettingsScreen({
  conversationCount,
  onBack,
  onSignOut,
  onSignOutEverywhere,
  onDeleteAllConversations,
}: SettingsScreenProps) {
  return (
    <div class="spotlight-container">
      <ScreenHeader title="settings" onBack={onBack} />
      <div class="settings-view">
        <SettingsSection index="01" title="account">
          <InfoRow label="status">
            <span class="value">signed in</span>
          </InfoRow>
          <ActionRow label="sign out" onActivate={onSignOut} />
          <SignOutEverywhereRow onSignOutEverywhere={onSignOutEverywhere} />
        </SettingsSection>
        <SettingsSection index="02" title="shortcuts">
          <InfoRow label="toggle window">
            <KeyCaps keys={toggleWindowKeys} className="settings-keys" />
          </InfoRow>
          <InfoRow label="capture screenshot">
            <KeyCaps keys={captureScreenshotKeys} className="settings-keys" />
          </InfoRow>
        </SettingsSection>
        <SettingsSection index="03" title="data">
          <InfoRow
            label={conversationCount === 0 ? "no threads" : counted(conversationCount, "thread")}
          >
            <span class="value">on device</span>
          </InfoRow>
          <DeleteAllRow
            conversationCount={conversationCount}
            onDeleteAllConversations={onDeleteAllConversations}
          />
        </SettingsSection>
        <SettingsSection index="04" title="about">
          <InfoRow label="kestul / ai–1">
            <span class="value">v{version}</span>
          </InfoRow>
        </SettingsSection>
      </div>
    </div>
  );
}
