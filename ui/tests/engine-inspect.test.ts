// A design's facts through engine.wasm's inspect, against the native engine's
// (korvu-cli inspect, the code the desktop app runs): the same record for the
// same bytes, less the listing fields and the thumbnail the page makes itself.
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { loadApi, makePng } from "./engine-support";
import type { DureRizeveApi } from "../src/engine/api";

const ROOT = new URL("../../", import.meta.url).pathname;
const CLI = [process.env.KORVU_CLI, "build/native/cli/korvu-cli"]
  .filter((p): p is string => !!p)
  .map((p) => (p.startsWith("/") ? p : ROOT + p))
  .find((p) => existsSync(p));

let E: DureRizeveApi;
let dir: string;
beforeAll(async () => {
  E = await loadApi();
  dir = mkdtempSync(join(tmpdir(), "korvu-inspect-"));
});
afterAll(() => rmSync(dir, { recursive: true, force: true }));

// w × h RGBA, clear but for an opaque box with a soft one-pixel rim.
function boxArt(w: number, h: number, x0: number, y0: number, bw: number, bh: number, deep = false) {
  const full = deep ? 65535 : 255;
  const px = deep ? new Uint16Array(w * h * 4) : new Uint8Array(w * h * 4);
  for (let y = y0; y < y0 + bh; y++)
    for (let x = x0; x < x0 + bw; x++) {
      const rim = x === x0 || y === y0 || x === x0 + bw - 1 || y === y0 + bh - 1;
      px.set([full >> 1, full >> 2, 9, rim ? full >> 1 : full], (y * w + x) * 4);
    }
  return px;
}

const art = makePng({ w: 40, h: 30, rgba: boxArt(40, 30, 5, 6, 10, 8), dpi: 300 });
const deep = makePng({ w: 24, h: 20, rgba: boxArt(24, 20, 0, 0, 24, 20, true) });
const grey = makePng({ w: 2, h: 1, colorType: 4, rgba: new Uint8Array([10, 255, 10, 255]), iccp: new Uint8Array([65, 0, 0, 1, 2]) });
const clear = makePng({ w: 8, h: 8, rgba: new Uint8Array(8 * 8 * 4) });
const broken = art.slice();
// The zlib header of the image data, just after the chunk type "IDAT".
broken.set([0, 0], Buffer.from(broken).indexOf("IDAT") + 4);

const cases: [string, Uint8Array][] = [
  ["art at 300 DPI", art],
  ["16-bit without DPI", deep],
  ["grey with a profile chunk", grey],
  ["fully transparent", clear],
  ["damaged image data", broken],
  ["not a PNG", new TextEncoder().encode("hello, not a picture")],
];

describe("inspect", () => {
  it("gives the facts the library stores", async () => {
    expect(await E.inspect(art, "a.png")).toEqual({
      w: 40,
      h: 30,
      dpi: 300,
      depth: 8,
      profile: { kind: "none", space: "RGB ", name: "no profile", srgbLike: true, key: "srgb" },
      trim: { x: 5, y: 6, w: 10, h: 8 },
      halo: false,
      softPct: 0,
      exact: true,
    });
    expect((await E.inspect(deep, "d.png")).dpi).toBeNull();
    expect(await E.inspect(clear, "c.png")).toMatchObject({ exact: true, error: "It is completely transparent — there is nothing to print" });
    expect((await E.inspect(broken, "b.png")).error).toBe("b.png: image data is not a valid zlib stream");
    expect(await E.inspect(cases[5][1], "n.png")).toEqual({ error: "not a PNG file" });
  });

  it.skipIf(!CLI)("matches the native engine's record for the same bytes", async () => {
    for (const [what, bytes] of cases) {
      const file = join(dir, "design.png");
      writeFileSync(file, bytes);
      const native = JSON.parse(execFileSync(CLI!, ["inspect", file], { encoding: "utf8" }));
      delete native.v;
      delete native.size;
      delete native.modified;
      expect(await E.inspect(bytes, "design.png"), what).toEqual(native);
    }
  });
});
