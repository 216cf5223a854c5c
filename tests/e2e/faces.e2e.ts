// The two faces on the real program: every script's subset is there, as a file of its own that
// loads only once text on view needs it; the first screen loads the latin ones alone.
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import * as keyring from "../../driver/keyring.js";
import { Kestul } from "../../driver/kestul.js";
import { count, pageClick, untilHome } from "../../driver/page.js";
import { dataHomeWithThread } from "../../driver/threads.js";
import { until } from "../../driver/until.js";

// A letter of each subset, which only that subset's file covers.
const samples: Record<string, string> = {
  latin: "a",
  "latin-ext": "ż",
  cyrillic: "ж",
  "cyrillic-ext": "ѣ",
  greek: "ξ",
  "greek-ext": "ῆ",
  vietnamese: "ệ",
};

type Loaded = Record<"sans" | "mono", string[]>;

// The subsets of each face whose files have loaded, by the sample each one's range covers.
function loadedSubsets(app: Kestul): Promise<Loaded> {
  return app.driver.executeScript<Loaded>(
    `const samples = arguments[0];
     const covers = (range, letter) => {
       const point = letter.codePointAt(0);
       return range.split(",").some((part) => {
         const [from, to] = part.trim().slice(2).split("-").map((hex) => parseInt(hex, 16));
         return point >= from && point <= (to ?? from);
       });
     };
     const loaded = { sans: [], mono: [] };
     for (const face of document.fonts) {
       if (face.status !== "loaded") continue;
       const kind = face.family.includes("Mono") ? "mono" : "sans";
       for (const [subset, letter] of Object.entries(samples)) {
         if (covers(face.unicodeRange, letter)) loaded[kind].push(subset);
       }
     }
     loaded.sans.sort();
     loaded.mono.sort();
     return loaded;`,
    samples,
  );
}

const answer = `## zażółć gęślą jaźń

- съешь же ещё этих булок
- ξεσκεπάζω την ψυχοφθόρα
- ἐν ἀρχῇ ἦν ὁ λόγος
- ѣдокъ
- tiếng việt

\`Łódź — Москва — Αθήνα — Hà Nội\`
`;

let app: Kestul | undefined;

beforeAll(() => keyring.store("session_token", "faces-test-token"));
afterAll(() => keyring.clear("session_token"));
afterEach(async () => {
  await app?.close();
  app = undefined;
});

describe("the faces", () => {
  it("load only latin for the first screen, and each script's file once it is on view", async () => {
    // The home row previews the last answer, which is plain latin.
    const { dataHome } = dataHomeWithThread("every script", [
      { type: "user", content: "every script" },
      { type: "assistant", content: answer },
      { type: "user", content: "is that all?" },
      { type: "assistant", content: "that is all of them" },
    ]);
    app = await Kestul.launch({ dataHome });
    await untilHome(app);
    expect(await loadedSubsets(app)).toEqual({ sans: ["latin"], mono: ["latin"] });

    await pageClick(app, ".conversation-row");
    await until(
      () => count(app!, ".markdown-body li"),
      (items) => items === 5,
      "the answer",
    );
    const loaded = await until(
      () => loadedSubsets(app!),
      (subsets) => subsets.sans.length === 7 && subsets.mono.length >= 5,
      "the subsets of the answer's scripts",
    );
    // The mono face's cyrillic-ext travels in the style sheet itself, so WebKit may decode it
    // with the face's other subsets; every other subset is a file that loads only for its text.
    const monoFiles = loaded.mono.filter((subset) => subset !== "cyrillic-ext");
    expect({ ...loaded, mono: monoFiles }).toEqual({
      sans: Object.keys(samples).sort(),
      // The code holds no old Cyrillic or polytonic Greek; the mono face has no greek-ext.
      mono: ["cyrillic", "greek", "latin", "latin-ext", "vietnamese"],
    });
  });
});
