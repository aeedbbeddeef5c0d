// The native engine's case tables (engine/tests/cases/*.json), run through
// DureRizeve on engine.wasm: the same inputs must give the same answers. Each
// case names an operation and its arguments as one object; OPS spreads them
// into the positional arguments DureRizeve takes.
import { readdirSync, readFileSync } from "node:fs";
import { beforeAll, describe, expect, it } from "vitest";
import { loadApi } from "./engine-support";
import type { DureRizeveApi } from "../src/engine/api";

type Args = Record<string, any>; // eslint-disable-line @typescript-eslint/no-explicit-any -- case files are untyped JSON; the typed API checks each field

const OPS: Record<string, (E: DureRizeveApi, a: Args) => unknown> = {
  pack: (E, a) => E.pack(a.sizes, a.width, a.gap, a.turn),
  arrange: (E, a) => E.arrange(a.pieces, a.width, a.gap, a.mode, a.limit, a.fillers, a.fillerTurn, a.fillerMax),
  layout: (E, a) => E.layout(a.pieces, a.width, a.gap, a.mode),
  layoutRows: (E, a) => E.layoutRows(a.pieces, a.width, a.gap, a.sort),
  fillGaps: (E, a) => E.fillGaps(a.free, a.fillers, a.turn, a.maxY, a.gap, a.options),
  freeAround: (E, a) => E.freeAround(a.width, a.height, a.placed, a.gap),
  fillerBandHint: (E, a) => E.fillerBandHint(a.mode, a.fillOn, a.fillers, a.customers),
  profile: (E, a) => E.profile({ color: a.color ?? true, srgb: !!a.srgb, icc: Array.isArray(a.icc) ? Uint8Array.from(a.icc) : null }),
  profileProblems: (E, a) => E.profileProblems(Array.isArray(a) ? a : a.designs),
  dpiProblem: (E, a) => E.dpiProblem(a.name, a.dpi, a.width, a.min),
  mixProblem: (E, a) => E.mixProblem(a.name, a.dpi, a.sheetDpi),
  filmStats: (E, a) => E.filmStats(a),
  savingsCaption: (E, a) => E.savingsCaption(a.count, a.area),
  labelPx: (E, a) => E.labelPx(a.dpi),
  foldLabel: (E, a) => E.foldLabel(a.text),
  exportDpi: (E) => E.exportDpi(),
};

interface Case {
  name: string;
  op?: string;
  args: Args;
  expect?: unknown;
  expectCount?: number;
}

// The tables' matching rule: objects by the keys the expectation lists,
// arrays element by element with equal length, numbers within 1e-9, null
// only by null. Returns the path of the first mismatch, or "".
function mismatch(got: unknown, want: unknown, path = "$"): string {
  if (want === null) return got === null ? "" : `${path}: expected null, got ${JSON.stringify(got)}`;
  if (typeof want === "number")
    return typeof got === "number" && Math.abs(got - want) <= 1e-9 ? "" : `${path}: expected ${want}, got ${JSON.stringify(got)}`;
  if (Array.isArray(want)) {
    if (!Array.isArray(got) || got.length !== want.length)
      return `${path}: expected ${want.length} items, got ${JSON.stringify(got)}`;
    for (let i = 0; i < want.length; i++) {
      const m = mismatch(got[i], want[i], `${path}[${i}]`);
      if (m) return m;
    }
    return "";
  }
  if (typeof want === "object") {
    if (got === null || typeof got !== "object") return `${path}: expected an object, got ${JSON.stringify(got)}`;
    for (const [k, v] of Object.entries(want)) {
      const m = mismatch((got as Record<string, unknown>)[k], v, `${path}.${k}`);
      if (m) return m;
    }
    return "";
  }
  return got === want ? "" : `${path}: expected ${JSON.stringify(want)}, got ${JSON.stringify(got)}`;
}

const DIR = new URL("../../engine/tests/cases/", import.meta.url).pathname;
const tables = readdirSync(DIR)
  .filter((f) => f.endsWith(".json"))
  .sort()
  .map((file) => ({ file, ...(JSON.parse(readFileSync(DIR + file, "utf8")) as { op?: string; cases: Case[] }) }));

let E: DureRizeveApi;
beforeAll(async () => {
  E = await loadApi();
});

describe.each(tables)("cases of $file", ({ op: fileOp, cases }) => {
  it.each(cases)("$name", async (c) => {
    const op = c.op ?? fileOp ?? "";
    const run = OPS[op];
    expect(run, `no DureRizeve member for the operation "${op}"`).toBeTypeOf("function");
    const got = await run(E, c.args);
    if (c.expectCount !== undefined) expect((got as unknown[]).length).toBe(c.expectCount);
    if ("expect" in c) expect(mismatch(got, c.expect)).toBe("");
  });
});
