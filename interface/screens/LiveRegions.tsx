import type { Announcement, Urgency } from "../model/announcements";

interface LiveRegionsProps {
  announcements: readonly Announcement[];
}

// Each sentence is a paragraph of its own, read once when it is added: WebKit tells the
// accessibility bus of a block added to a region, not of text changed inside one.
function Sentences({ of, urgency }: { of: readonly Announcement[]; urgency: Urgency }) {
  return of
    .filter((announcement) => announcement.urgency === urgency)
    .map((announcement) => <p key={announcement.serial}>{announcement.text}</p>);
}

/** The window's two live regions, off screen: the polite status and the assertive one for
 * what the user must act on. Both stay in the page on every screen, as a region that comes
 * with its text is not read out. */
export function LiveRegions({ announcements }: LiveRegionsProps) {
  return (
    <>
      <div class="live-region" role="status" aria-live="polite" aria-relevant="additions">
        <Sentences of={announcements} urgency="polite" />
      </div>
      <div class="live-region" aria-live="assertive" aria-relevant="additions">
        <Sentences of={announcements} urgency="assertive" />
      </div>
    </>
  );
}
