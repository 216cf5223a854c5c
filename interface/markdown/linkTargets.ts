// Which link targets an answer keeps, and which of them a click hands to the system. Apart
// from the renderer, so that the screens can judge a click without loading it.
const KEPT_SCHEMES = new Set(["http", "https", "irc", "ircs", "mailto", "xmpp", "tel"]);
const OPENED_PROTOCOLS = new Set(["http:", "https:", "mailto:", "tel:"]);

/** A link's or image's target as rendered: kept without a scheme or with a listed one. */
export function safeLinkTarget(target: string): string {
  const colon = target.indexOf(":");
  if (colon === -1) return target;
  const beforeScheme = target.search(/[/?#]/);
  if (beforeScheme !== -1 && beforeScheme < colon) return target;
  return KEPT_SCHEMES.has(target.slice(0, colon).toLowerCase()) ? target : "";
}

/** The address a click on a link hands to the system, if any: absolute http, https, mailto, tel. */
export function openableTarget(target: string): string | null {
  if (target === "" || !URL.canParse(target)) return null;
  return OPENED_PROTOCOLS.has(new URL(target).protocol) ? target : null;
}
