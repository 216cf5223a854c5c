// A default web browser for the program under test: a desktop entry registered for http and
// https in the program's data home, whose command writes each URL it is given to a file.
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

export function installRecordingBrowser(dataHome: string): { opened: () => string[] } {
  const applications = join(dataHome, "applications");
  mkdirSync(applications, { recursive: true });
  const log = join(dataHome, "opened-urls.txt");
  const script = join(dataHome, "record-url");
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`);
  chmodSync(script, 0o755);
  writeFileSync(
    join(applications, "recording-browser.desktop"),
    [
      "[Desktop Entry]",
      "Type=Application",
      "Name=Recording browser",
      `Exec=${script} %u`,
      "MimeType=x-scheme-handler/http;x-scheme-handler/https;",
      "",
    ].join("\n"),
  );
  writeFileSync(
    join(applications, "mimeapps.list"),
    [
      "[Default Applications]",
      "x-scheme-handler/http=recording-browser.desktop",
      "x-scheme-handler/https=recording-browser.desktop",
      "",
    ].join("\n"),
  );
  return {
    opened: () => (existsSync(log) ? readFileSync(log, "utf8").split("\n").filter(Boolean) : []),
  };
}
