// Hostile and malformed jobs through DureRizeve.build on engine.wasm: each is
// refused with the same words as korvu-cli (one reader of the job form in
// the engine), before the module grows towards what the job would need; the
// module keeps building afterwards. Before, wrong types silently became
// defaults, qty 1e9 ended in "unreachable", and a negative margin reported
// copies off the sheet.
import { beforeAll, describe, expect, it } from "vitest";
import { loadEngine, makePng, solid } from "./engine-support";
import type { DureRizeveApi } from "../src/engine/api";
import type { BuildOptions, DesignInput } from "../src/engine/types";
import type { Engine } from "../src/engine/module";

let E: DureRizeveApi;
let engine: Engine;
beforeAll(async () => {
  ({ E, engine } = await loadEngine());
});

const art = () => makePng({ w: 30, h: 20, rgba: solid(30, 20, [20, 120, 30, 255]), dpi: 300 });
const design = (extra: Record<string, unknown> = {}) => ({ itemNumber: "A / a.png", bytes: art(), ...extra }) as DesignInput;

const CASES: [string, DesignInput[], Record<string, unknown>, string][] = [
  ["a flag given as a number", [design()], { padToLength: 1 }, "padToLength must be true or false"],
  ["a margin given as text", [design()], { edgeIn: "0.25" }, "edgeIn must be a number"],
  ["a layout given as a number", [design()], { layout: 3 }, "layout must be text"],
  ["fillers not in a list", [design()], { fillers: { id: "x" } }, "fillers must be a list"],
  ["a filler's fields of the wrong types", [design()], { fillers: [{ id: 1, shop: "yes" }] }, "id of filler 1 must be text\nshop of filler 1 must be true or false"],
  ["a negative quantity", [design({ qty: -1 })], {}, "qty of design 1 must be a whole number, 0 or more"],
  ["a fractional quantity", [design({ qty: 1.5 })], {}, "qty of design 1 must be a whole number, 0 or more"],
  ["a design's DPI as text", [design({ dpi: "300" })], {}, "dpi of design 1 must be a number"],
  ["bytes that are not bytes", [design({ bytes: "PNG" })], {}, "bytes of design 1 must be a byte array"],
  ["a negative margin", [design({ qty: 40 })], { edgeIn: -1 }, "edgeIn must be 0 or more"],
  ["a negative gap", [design()], { gapIn: -0.25 }, "gapIn must be 0 or more"],
  ["an unknown layout", [design()], { layout: "diagonal" }, 'layout must be "tight", "rows", "bands" or "upright"'],
  ["a billion copies", [design({ qty: 1e9 })], {}, "This job has 1000000000 transfers — one build can lay out at most 20000. Split it over several orders."],
  ["an absurd padded length", [design()], { maxLengthIn: 1e7, padToLength: true }, "maxLengthIn must be at most 7158278 in — a longer sheet cannot be written"],
];

describe("hostile jobs", () => {
  it.each(CASES)("%s is refused in words", async (_what, designs, options, text) => {
    const before = engine.ex.memory.buffer.byteLength;
    let failure = "";
    await E.build(designs, options as BuildOptions).then(
      () => (failure = "built"),
      (e: Error) => (failure = e.message),
    );
    expect(failure).toBe(text);
    expect(failure).not.toMatch(/std::|json\.exception|unreachable/);
    // Refused before anything the size of the job was allocated.
    expect(engine.ex.memory.buffer.byteLength - before).toBeLessThan(16 * 2 ** 20);
  });

  it("keeps building afterwards, quantity 0 as one copy, every piece on its sheet", async () => {
    const r = await E.build([design({ qty: 0 }), design({ itemNumber: "B / b.png", qty: 5 })], { widthIn: 0.5, edgeIn: 0, gapIn: 0, maxLengthIn: 0.3 });
    const pieces = r.sheets.flatMap((s) => s.pieces.map((p) => ({ ...p, sheet: s })));
    expect(pieces).toHaveLength(6);
    for (const { sheet, ...p } of pieces) {
      expect(p.x >= 0 && p.y >= 0 && p.x + p.w <= sheet.widthPx && p.y + p.h <= sheet.heightPx).toBe(true);
    }
  });
});

// Planning runs on the page's thread: past 2,000 copies a four-mode plan takes
// far longer than a few frames (see engine/wasm/calls_plan.cpp), so the planning
// calls refuse it in words instead of freezing the window.
describe("planning on the page", () => {
  const pieces = (n: number) => Array.from({ length: n }, (_, i) => ({ w: 300 + (i % 7) * 40, h: 250, customer: "A" }));
  it("lays out 2,000 copies and refuses 2,001 in every planning call", () => {
    expect(E.arrange(pieces(2000), 6450, 75, "tight", 17850, [], true, 20)).not.toBeNull();
    const text = "A plan of 2001 copies is more than the 2000 that can be laid out while you work.";
    const p = pieces(2001);
    expect(() => E.arrange(p, 6450, 75, "tight", 17850, [], true, 20)).toThrow(text);
    expect(() => E.layout(p, 6450, 75, "rows")).toThrow(text);
    expect(() => E.layoutRows(p, 6450, 75, true)).toThrow(text);
    expect(() => E.pack(p.map((q) => [q.w, q.h] as [number, number]), 6450, 75, true)).toThrow(text);
  });
});
