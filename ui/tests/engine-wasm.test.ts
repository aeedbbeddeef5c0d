import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { crc32 } from "node:zlib";
import { instantiateEngine } from "../src/engine/module";
import { makeApi } from "../src/engine/api";

const wasm = readFileSync(process.env.KORVU_WASM ?? new URL("../../build/wasm/engine/engine.wasm", import.meta.url));

describe("engine.wasm under Node", () => {
  it("computes the PNG CRC-32 like zlib does", async () => {
    const api = makeApi(await instantiateEngine(wasm));
    const cases = [new Uint8Array(0), new TextEncoder().encode("123456789"), new TextEncoder().encode("IEND")];
    for (const bytes of cases) expect(api.crc(bytes)).toBe(crc32(bytes));
    expect(api.crc(new TextEncoder().encode("123456789"))).toBe(0xcbf43926);
  });
});
