// How paths are shown in one line: the last two parts are what tell files apart.

/** ".../" and the last two parts of a path of more than two parts; shorter paths as they are. */
export function shortenPath(path: unknown): string {
  if (typeof path !== "string" || path === "") return "";
  const parts = path.split("/");
  return parts.length > 2 ? `.../${parts.slice(-2).join("/")}` : path;
}

/** The last component of a path: what a chip shows of a file. */
export function fileName(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1);
}
