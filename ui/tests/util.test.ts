import { describe, expect, it } from "vitest";
import { cleanName, errText, esc, fmtLen, inch, isExists, join, plural, splitKey, keyOf } from "../src/app/util";

describe("cleanName", () => {
  it.each([
    ["a/b:c", "a b c"],
    ["  Acme\t\n Corp  ", "Acme Corp"],
    ['x*y?z"<>|w', "x y z w"],
    ["tab\u0001bell", "tab bell"],
    ["\u00A0Caf\u00E9\u2003Shop\u3000", "Café Shop"],
    // Unicode white space, no more and no less: next line is one, a byte order mark is not.
    ["\u0085Next\u0085\u0085Line\u0085", "Next Line"],
    ["a\uFEFFb", "a\uFEFFb"],
    ["...hidden", "hidden"],
    ["name. . .", "name"],
    [". spaced", "spaced"],
    ["CON", "CON _"],
    ["con", "con _"],
    ["lpt1.txt", "lpt1.txt _"],
    ["COM9", "COM9 _"],
    ["com10", "com10"],
    ["console", "console"],
    ["nul.", "nul _"],
    ["///", ""],
    [undefined, ""],
    [null, ""],
  ])("%j → %j", (input, want) => {
    expect(cleanName(input)).toBe(want);
  });

  it("cuts to 120 characters and trims what the cut leaves at the end", () => {
    expect(cleanName("x".repeat(200))).toBe("x".repeat(120));
    expect(cleanName("y".repeat(119) + " z")).toBe("y".repeat(119));
    // A letter outside the basic plane counts as one character, never half.
    expect([...cleanName("😀".repeat(130))]).toHaveLength(120);
  });
});

describe("number and word formats", () => {
  it.each([
    [22, "22"],
    [11.5, "11.5"],
    [10 / 3, "3.33"],
    [0.125, "0.13"],
    [1.005, "1.01"],
    [2.675, "2.68"],
    [0, "0"],
    [0.001, "0"],
  ])("inch(%s) = %s", (n, want) => expect(inch(n)).toBe(want));

  it.each([
    [130, "130 in (10.8 ft)"],
    [60, "60 in (5 ft)"],
    [12, "12 in (1 ft)"],
    [11.999, "12 in"],
    [8, "8 in"],
    [37.25, "37.25 in (3.1 ft)"],
  ])("fmtLen(%s) = %s", (n, want) => expect(fmtLen(n)).toBe(want));

  it.each([
    [0, "0 designs"],
    [1, "1 design"],
    [2, "2 designs"],
    [1.5, "1.5 designs"],
  ])("plural(%s)", (n, want) => expect(plural(n, "design")).toBe(want));
});

describe("esc", () => {
  it("escapes the five markup characters and nothing else", () => {
    expect(esc(`<b title="x">Tom & Jerry's</b>`)).toBe("&lt;b title=&quot;x&quot;&gt;Tom &amp; Jerry&#39;s&lt;/b&gt;");
    expect(esc("Café ★ 12")).toBe("Café ★ 12");
  });
  it.each([[undefined, ""], [null, ""], [0, "0"], [false, "false"]])("esc(%j) = %j", (v, want) => expect(esc(v)).toBe(want));
});

describe("join and design keys", () => {
  it.each([
    [["/lib/", "Customers"], "/lib/Customers"],
    [["/lib", "/Customers/", "Acme/"], "/lib/Customers/Acme"],
    [["C:\\shop\\", "\\Order Sheets\\"], "C:\\shop/Order Sheets"],
    [["/", "x"], "/x"],
    [["/lib"], "/lib"],
  ])("join(%j) = %s", (parts, want) => expect(join(...parts)).toBe(want));

  it("splits a key at its first separator", () => {
    expect(splitKey(keyOf("Acme", "a / b.png"))).toEqual({ customer: "Acme", file: "a / b.png" });
  });
});

describe("errText and isExists", () => {
  it.each([
    [new Error("exists:/x is already there"), "/x is already there", true],
    ["exists:/y already exists", "/y already exists", true],
    [{ message: "Can't read /z: gone" }, "Can't read /z: gone", false],
    ["plain text", "plain text", false],
    [undefined, "", false],
    [null, "", false],
    [new Error("Saving failed: exists: later"), "Saving failed: exists: later", false],
  ])("%j", (e, text, exists) => {
    expect(errText(e)).toBe(text);
    expect(isExists(e)).toBe(exists);
  });
});
