import { describe, expect, it } from "vitest";
import { mergeHandlers } from "../src/app/handlers";
import { html, raw } from "../src/app/html";
import { customerColor, customerLetter, customerMark } from "../src/app/marks";
import { compareCustomers, freeFolderName, numberedName, unnumbered } from "../src/app/names";
import { fixRecord, renameCustomerFix, renameDesignFix } from "../src/app/records";
import { presetMatch, widthDpi } from "../src/app/widths";

describe("html tag", () => {
  it("escapes every value unless it is markup, and drops false and null", () => {
    const name = `<b>Tom & "Jerry's"</b>`;
    expect(html`<i title="${name}">${name}</i>`.text).toBe(
      "<i title=\"&lt;b&gt;Tom &amp; &quot;Jerry&#39;s&quot;&lt;/b&gt;\">&lt;b&gt;Tom &amp; &quot;Jerry&#39;s&quot;&lt;/b&gt;</i>",
    );
    expect(html`${[html`<b>${"<"}</b>`, "&"]}${false}${null}${undefined}${0}${raw("<br>")}`.text).toBe("<b>&lt;</b>&amp;0<br>");
  });
});

describe("handler tables", () => {
  it("merge per kind and refuse a name defined twice", () => {
    const f = () => undefined;
    const merged = mergeHandlers([{ click: { a: f }, change: { a: f } }, { click: { b: f } }]);
    expect(Object.keys(merged.click)).toEqual(["a", "b"]);
    expect(() => mergeHandlers([{ click: { a: f } }, { click: { a: f } }])).toThrow('The click handler "a" is defined twice');
  });
});

describe("customer marks", () => {
  it.each([
    ["Acme", "AC", "A"],
    ["Acme Corp", "AC", "A"],
    ["Bob", "BO", "B"],
    ["  zed  shop ", "ZS", "Z"],
    ["3M", "3M", ""],
    ["Émile", "ÉM", ""],
    // Unicode white space only: next line separates words, a byte order mark does not.
    ["\u0085big\u0085top", "BT", "B"],
    ["\uFEFFbob", "\uFEFFB", ""],
  ])("%j: mark %s, letter %j", (name, mark, letter) => {
    expect(customerMark(name)).toBe(mark);
    expect(customerLetter(name)).toBe(letter);
  });

  it("colours Acme red, from the hash 2447414", () => {
    expect(customerColor("Acme")).toBe("#EF4444");
  });

  it("hashes long names without losing precision", () => {
    // h = (h × 33 + c) mod 2^32 by exact integer steps, not floating products.
    let h = 0n;
    const name = "A very long customer name that overflows 2^53 quickly";
    for (const ch of name) h = (h * 33n + BigInt(ch.charCodeAt(0))) % 4294967296n;
    expect(customerColor(name)).toBe(["#F59E0B", "#3B82F6", "#10B981", "#A855F7", "#EF4444", "#06B6D4", "#EC4899", "#84CC16", "#F97316", "#6366F1"][Number(h % 10n)]);
  });
});

describe("names", () => {
  it("orders customers ignoring case, with digit runs as numbers", () => {
    expect(["Shop 10", "shop 2", "Shop 1", "bob", "Acme"].sort(compareCustomers)).toEqual(["Acme", "bob", "Shop 1", "shop 2", "Shop 10"]);
  });

  it.each([
    ["logo.png", [], "logo.png"],
    ["Logo.PNG", ["logo.png"], "Logo (2).png"],
    ["logo.png", ["logo.png", "logo (2).png"], "logo (3).png"],
    ["a (2).png", ["a (2).png"], "a (2) (2).png"],
  ])("numberedName(%j) among %j → %j", (name, taken, want) => {
    expect(numberedName(name, new Set(taken))).toBe(want);
  });

  it("finds a free folder name and strips an archive number", async () => {
    const there = new Set(["Acme", "Acme (2)"]);
    expect(await freeFolderName("Acme", async (n) => there.has(n))).toBe("Acme (3)");
    expect(await freeFolderName("Bob", async (n) => there.has(n))).toBe("Bob");
    expect([unnumbered("Acme (3)"), unnumbered("Acme (x)"), unnumbered("Acme(2)")]).toEqual(["Acme", "Acme (x)", "Acme(2)"]);
  });
});

describe("print widths", () => {
  it.each([
    [3000, 10, 300, ""],
    [3000, 10.2, 300, "Set to 10 in wide (300 DPI). Korvu does not add detail."],
    [3000, 12, 250, "At 12 in this design is 250 DPI. Korvu keeps that resolution and does not add detail."],
    [1500, 10.3, 150, "Set to 10 in wide (150 DPI). Korvu does not add detail."],
    [2700, 9, 300, ""],
    [1000, 3, 333.3, "At 3 in this design is 333 DPI. Korvu keeps that resolution and does not add detail."],
    [3001, 10, 300, ""], // 10.0033 in differs by less than 0.005 in
    [3020, 10, 300, "Set to 10.07 in wide (300 DPI). Korvu does not add detail."],
    // The limits themselves count: exactly 4 % off 300 or 150 DPI, and exactly 0.005 in off.
    [3120, 10, 300, "Set to 10.4 in wide (300 DPI). Korvu does not add detail."],
    [2880, 10, 300, "Set to 9.6 in wide (300 DPI). Korvu does not add detail."],
    [1560, 10, 150, "Set to 10.4 in wide (150 DPI). Korvu does not add detail."],
    [1440, 10, 150, "Set to 9.6 in wide (150 DPI). Korvu does not add detail."],
    [600, 2.005, 300, "Set to 2 in wide (300 DPI). Korvu does not add detail."],
    [600, 1.995, 300, "Set to 2 in wide (300 DPI). Korvu does not add detail."],
    [600, 2.0049, 300, ""],
  ])("%i px at %s in → %s DPI", (px, w, dpi, note) => {
    expect(widthDpi(px, w)).toEqual({ dpi, note });
  });

  it.each([
    [11.5, "11.5"],
    [11.46, "11.5"],
    [9.05, "9"],
    [9.06, ""],
    [3, "3"],
    [4.02, "4"],
    [10, ""],
  ])("presetMatch(%s) → %j", (w, want) => {
    expect(presetMatch(w)).toBe(want);
  });
});

describe("order sheet records", () => {
  const record = () => ({
    name: "Order 7",
    items: [{ customer: "acme", file: "logo.png", qty: 2 }, "junk", { customer: "bob", file: "logo.png", qty: 1 }],
    sheets: [{ pieces: [{ customer: "acme", file: "logo.png" }, null] }, { pieces: "none" }, 5],
    extra: { kept: true },
  });

  it("renames a customer in items and pieces, leaving everything else", () => {
    const r = record();
    expect(fixRecord(r, renameCustomerFix("acme", "Acme"))).toBe(true);
    expect(r.items).toEqual([{ customer: "Acme", file: "logo.png", qty: 2 }, "junk", { customer: "bob", file: "logo.png", qty: 1 }]);
    expect(r.sheets[0]).toEqual({ pieces: [{ customer: "Acme", file: "logo.png" }, null] });
    expect(r.extra).toEqual({ kept: true });
  });

  it("renames one customer's design only", () => {
    const r = record();
    expect(fixRecord(r, renameDesignFix("bob", "logo.png", "Logo.png"))).toBe(true);
    expect(r.items.map((i) => (typeof i === "object" ? i.file : i))).toEqual(["logo.png", "junk", "Logo.png"]);
    expect((r.sheets[0] as { pieces: { file: string }[] }).pieces[0].file).toBe("logo.png");
  });

  it.each([[[]], ["text"], [null], [{ items: "x" }], [record()]])("answers unchanged for %j with no match", (r) => {
    expect(fixRecord(r, renameCustomerFix("nobody", "x"))).toBe(false);
  });
});
