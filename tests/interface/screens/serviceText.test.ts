import { describe, expect, it } from "vitest";
import { unansweredServiceLine } from "../../../interface/screens/serviceText";

describe("unansweredServiceLine", () => {
  it.each([
    [
      "http://127.0.0.1:8787",
      "http://127.0.0.1:8787 did not answer: systemctl --user start kestul-service",
    ],
    [
      "http://127.8.9.1:80",
      "http://127.8.9.1:80 did not answer: systemctl --user start kestul-service",
    ],
    [
      "http://localhost:8787",
      "http://localhost:8787 did not answer: systemctl --user start kestul-service",
    ],
    [
      "http://[::1]:8787",
      "http://[::1]:8787 did not answer: systemctl --user start kestul-service",
    ],
    [
      "https://kestul.example.com",
      "https://kestul.example.com did not answer: check the connection, then sign in again",
    ],
    [
      "http://127.0.0.1.example.com",
      "http://127.0.0.1.example.com did not answer: check the connection, then sign in again",
    ],
  ])("for %s", (url, line) => {
    expect(unansweredServiceLine(url)).toBe(line);
  });
});
