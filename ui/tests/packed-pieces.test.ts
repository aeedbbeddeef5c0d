// Pieces go to the engine's arrange packed when they are plain sizes and
// names, and as JSON otherwise; the engine must arrange both alike, and
// nothing the packed form would change may be packed.
import { beforeAll, describe, expect, it } from "vitest";
import { callEngine } from "../src/engine/marshal";
import type { Engine } from "../src/engine/module";
import { packedPieces } from "../src/engine/packed-pieces";
import type { DureRizeveApi } from "../src/engine/types";
import { loadEngine } from "./engine-support";

let E: DureRizeveApi;
let engine: Engine;
beforeAll(async () => ({ E, engine } = await loadEngine()));

const fillers = [
  { id: "Shop / star.png", w: 150, h: 150, customer: "Shop", shop: true },
  { id: "A / tag.png", w: 90, h: 40, customer: "A", shop: false },
];

const sized = (n: number, customer: (i: number) => string | undefined) =>
  Array.from({ length: n }, (_, i) => {
    const c = customer(i);
    const p: { w: number; h: number; customer?: string } = { w: 300 + ((i * 37) % 900), h: 200 + ((i * 53) % 700) };
    if (c !== undefined) p.customer = c;
    return p;
  });

describe("arrange with packed pieces", () => {
  it.each([
    ["four customers", sized(60, (i) => ["Acme", "Beta", "Café ü", "Delta"][i % 4])],
    ["names absent, empty and given", sized(30, (i) => [undefined, "", "A"][i % 3])],
    ["one piece", sized(1, () => "A")],
    ["no pieces", []],
    ["pieces wider than the film", [{ w: 9000, h: 100, customer: "A" }]],
  ])("answers as for the JSON list: %s", (_name, pieces) => {
    expect(packedPieces(pieces)).not.toBeNull();
    for (const mode of ["tight", "rows", "bands", "upright"] as const) {
      for (const limit of [0, 3000]) {
        const args = [pieces, 6450, 75, mode, limit, fillers, true, 20];
        expect(E.arrange(pieces, 6450, 75, mode, limit, fillers, true, 20)).toEqual(callEngine(engine, "arrange", args));
      }
    }
  });

  it.each([
    ["a fractional size", [{ w: 300.5, h: 200 }]],
    ["a size as text", [{ w: "300", h: 200 }]],
    ["a size past 32 bits", [{ w: 2 ** 31, h: 200 }]],
    ["a missing size", [{ w: 300 }]],
    ["a name that is not text", [{ w: 300, h: 200, customer: 7 }]],
    ["an inherited size", [Object.assign(Object.create({ w: 300 }) as object, { h: 200 })]],
    ["a piece with toJSON", [{ w: 300, h: 200, toJSON: () => ({ w: 1, h: 1 }) }]],
    ["a list of pairs", [[300, 200]]],
    ["not a list", { w: 300, h: 200 }],
  ])("goes as JSON with %s", (_name, pieces) => {
    expect(packedPieces(pieces)).toBeNull();
  });

  it("numbers each name once and keeps absent and empty names alike", () => {
    const p = packedPieces([{ w: 1, h: 2, customer: "B" }, { w: 3, h: 4 }, { w: 5, h: 6, customer: "B" }, { w: 7, h: 8, customer: "" }]);
    expect(p?.customers).toEqual(["B", ""]);
    expect(Array.from(new Int32Array(p!.packed.buffer))).toEqual([1, 2, 0, 3, 4, 1, 5, 6, 0, 7, 8, 1]);
  });
});
