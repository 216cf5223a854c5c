// Plain-text tables for the terminal.

export function formatTable(
  header: readonly string[],
  rows: readonly (readonly string[])[],
): string {
  const widths = header.map((cell, column) =>
    Math.max(cell.length, ...rows.map((row) => (row[column] ?? "").length)),
  );
  const line = (cells: readonly string[]) =>
    cells
      .map((cell, column) => cell.padEnd(widths[column]!))
      .join("  ")
      .trimEnd();
  const rule = widths.map((width) => "-".repeat(width)).join("  ");
  return [line(header), rule, ...rows.map(line)].join("\n");
}

export function printTable(
  title: string,
  header: readonly string[],
  rows: readonly (readonly string[])[],
): void {
  console.log(`\n${title}\n${formatTable(header, rows)}`);
}

export const milliseconds = (ms: number, digits = 1) => `${ms.toFixed(digits)} ms`;
/** A time counted in whole milliseconds, w: it lies between w and w + 1. */
export const wholeMilliseconds = (whole: number) =>
  whole === 0 ? "< 1 ms" : `${whole}–${whole + 1} ms`;
export const megabytes = (bytes: number) => `${(bytes / 1e6).toFixed(1)} MB`;
export const ratio = (value: number) => `${value.toFixed(2)}×`;
export const verdict = (met: boolean) => (met ? "met" : "MISSED");
