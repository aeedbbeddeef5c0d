// The indexes the sheet list's controls and a record's per-sheet buttons
// carry: which item or sheet an action reaches, and that a control without a
// usable index reaches none (never the first item, never every sheet).
import { afterEach, describe, expect, it } from "vitest";
import { sheetIndexOf } from "../src/app/history";
import { changeQty, itemIndexOf, removeItem } from "../src/app/sheet-items";
import { S } from "../src/app/state";

/** A control as the handlers read it: only its data attributes matter. */
const control = (data: Record<string, string | undefined>, value = ""): HTMLInputElement => ({ dataset: { ...data }, value }) as unknown as HTMLInputElement;

describe("item indexes", () => {
  it.each([
    { data: { i: "2" }, want: 2 },
    { data: { i: "0", index: "5" }, want: 0 },
    { data: { index: "1" }, want: NaN },
    { data: {}, want: NaN },
    { data: { i: "" }, want: NaN },
    { data: { i: "x" }, want: NaN },
  ])("$data reaches item $want", ({ data, want }) => {
    expect(itemIndexOf(control(data))).toBe(want);
  });
});

describe("sheet indexes of a record", () => {
  it.each([
    { data: {}, want: null },
    { data: { sheet: "0" }, want: 0 },
    { data: { sheet: "3" }, want: 3 },
    { data: { sheet: "" }, want: NaN },
    { data: { sheet: "x" }, want: NaN },
    { data: { index: "1" }, want: null },
  ])("$data names sheet $want", ({ data, want }) => {
    expect(sheetIndexOf(control(data))).toBe(want);
  });
});

describe("controls without a usable item", () => {
  const items = () => [
    { customer: "Acme", file: "a.png", qty: 2 },
    { customer: "Beta", file: "b.png", qty: 5 },
  ];
  afterEach(() => {
    S.sheet = { items: [], name: "" };
  });

  it.each([NaN, -1, 2, 0.5])("removing item %s takes nothing off", (at) => {
    S.sheet = { items: items(), name: "N" };
    removeItem(at);
    expect(S.sheet.items).toEqual(items());
  });

  it("a quantity typed into a row without an index changes nothing", () => {
    S.sheet = { items: items(), name: "N" };
    const field = control({}, "9");
    changeQty(itemIndexOf(field), field);
    expect(S.sheet.items).toEqual(items());
    expect(field.value).toBe("9");
  });
});
