import { ActionRow } from "../components/ActionRow";
import { KeyCaps } from "../components/KeyCaps";
import { serviceBaseUrl } from "../lib/config";
import { unansweredServiceLine } from "./serviceText";
import { platformName, toggleWindowKeys } from "../lib/platform";

interface WelcomeScreenProps {
  waitingForBrowser: boolean;
  /** The last sign-in ended because the service did not answer. */
  unanswered: boolean;
  onSignIn: () => void;
  onCancelSignIn: () => void;
}

/** Signed out: the brand row, a greeting and the way into the browser sign-in and out of it. */
export function WelcomeScreen({
  waitingForBrowser,
  unanswered,
  onSignIn,
  onCancelSignIn,
}: WelcomeScreenProps) {
  return (
    <div class="spotlight-container welcome-container">
      <div class="te-meta-row">
        <span class="te-meta-brand">kestul</span>
        <span class="te-meta-code">ai–1</span>
        <KeyCaps keys={toggleWindowKeys} className="te-meta-shortcut" decorative />
      </div>
      {waitingForBrowser ? (
        <>
          <div class="welcome-content">
            <h1 class="welcome-title">waiting — browser</h1>
            <p class="welcome-subtitle">finish sign-in in your browser. we’ll pick it up.</p>
            <div class="te-progress" role="progressbar" aria-label="waiting for the browser" />
          </div>
          {/* Focused as well, so that the keyboard can take the sign-in back. */}
          <ActionRow key="cancel" index="01" label="cancel" onActivate={onCancelSignIn} autoFocus />
        </>
      ) : (
        <>
          <div class="welcome-content">
            <h1 class="welcome-title">spotlight assistant — {platformName}</h1>
            <p class="welcome-subtitle">local-first. keyboard-driven.</p>
            {unanswered && (
              <p class="welcome-subtitle welcome-unanswered" role="alert">
                {unansweredServiceLine(serviceBaseUrl)}
              </p>
            )}
          </div>
          <ActionRow
            key="sign-in"
            index="01"
            label="sign in"
            onActivate={onSignIn}
            primary
            autoFocus
          />
        </>
      )}
    </div>
  );
}
