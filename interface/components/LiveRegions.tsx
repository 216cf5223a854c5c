import type { Announcement } from "../model/announcements";

interface LiveRegionsProps {
  announcement: Announcement | null;
}

// Each sentence is a new node, so that one said twice in a row is read out twice.
function Sentence({ announcement }: { announcement: Announcement | null }) {
  return announcement && <span key={announcement.serial}>{announcement.text}</span>;
}

/** The window's two live regions, off screen: the polite status and the assertive one for
 * what the user must act on. Both stay in the page on every screen, as a region that comes
 * with its text is not read out. */
export function LiveRegions({ announcement }: LiveRegionsProps) {
  const urgent = announcement?.urgency === "assertive";
  return (
    <>
      <div class="live-region" role="status" aria-live="polite" aria-atomic="true">
        <Sentence announcement={urgent ? null : announcement} />
      </div>
      <div class="live-region" aria-live="assertive" aria-atomic="true">
        <Sentence announcement={urgent ? announcement : null} />
      </div>
    </>
  );
}
