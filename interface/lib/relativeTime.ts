// A thread's age as the lists show it.

const monthNames = [
  "Jan",
  "Feb",
  "Mar",
  "Apr",
  "May",
  "Jun",
  "Jul",
  "Aug",
  "Sep",
  "Oct",
  "Nov",
  "Dec",
] as const;

/**
 * How long before `now` the time `time` was (both milliseconds since the epoch): "just now",
 * minutes, hours, "yesterday", days, and after a week the local date as "Mar 4".
 */
export function relativeTime(time: number, now: number = Date.now()): string {
  const seconds = Math.floor((now - time) / 1000);
  const minutes = Math.floor(seconds / 60);
  const hours = Math.floor(minutes / 60);
  const days = Math.floor(hours / 24);
  if (seconds < 60) return "just now";
  if (minutes < 60) return `${minutes}m ago`;
  if (hours < 24) return `${hours}h ago`;
  if (days === 1) return "yesterday";
  if (days < 7) return `${days}d ago`;
  const date = new Date(time);
  return `${monthNames[date.getMonth()]} ${date.getDate()}`;
}
