// DureRizeve over one instance of engine.wasm: every member is a thin call
// through the marshalling layer (marshal.ts) to the engine's own function of
// the same name; nothing here computes an answer itself. This instance runs
// everything on the calling thread; ui/src/engine.ts sends the heavy members
// (decode, profile, build) to the worker's instance instead.
import { migrateSettings, defaultFillGaps } from "../settings/migrate";
import type { Engine } from "./module";
import { callEngine } from "./marshal";
import { packedPieces } from "./packed-pieces";
import { profileSource, type BuildOptions, type DureRizeveApi } from "./types";

export type { DureRizeveApi } from "./types";

export function makeApi(engine: Engine): DureRizeveApi {
  const call = <T>(name: string, ...args: unknown[]): T => callEngine<T>(engine, name, args);
  const constants = call<{ FAINT: number; HALO_PCT: number }>("constants");

  function withBytes<T>(bytes: Uint8Array, use: (ptr: number) => T): T {
    const { ex } = engine;
    const ptr = ex.korvu_alloc(bytes.length);
    try {
      new Uint8Array(ex.memory.buffer, ptr, bytes.length).set(bytes);
      return use(ptr);
    } finally {
      ex.korvu_free(ptr);
    }
  }

  return {
    decode: async (bytes, name) => call("decode", bytes, name),
    inspect: async (bytes, name) => call("inspect", bytes, name),
    stream: (direction, format, bytes) => call("stream", direction, format, bytes),
    trimBox: (image, faint) => call("trimBox", image, faint),
    stripDust: (image, faint) => call("stripDust", image, faint),
    alphaStats: (image) => call("alphaStats", image),
    FAINT: constants.FAINT,
    HALO_PCT: constants.HALO_PCT,
    pack: (sizes, width, gap, turn) => call("pack", sizes, width, gap, turn),
    arrange: (pieces, width, gap, mode, limit, fillers, fillerTurn, fillerMax) =>
      call("arrange", packedPieces(pieces) ?? pieces, width, gap, mode, limit, fillers, fillerTurn, fillerMax),
    layout: (pieces, width, gap, mode) => call("layout", pieces, width, gap, mode),
    layoutRows: (pieces, width, gap, sort) => call("layoutRows", pieces, width, gap, sort),
    exportDpi: () => call("exportDpi"),
    profile: async (source) => call("profile", profileSource(source)),
    profileProblems: (entries) => call("profileProblems", entries),
    dpiProblem: (name, dpi, widthPx, minDpi) => call("dpiProblem", name, dpi, widthPx, minDpi),
    mixProblem: (name, dpi, sheetDpi) => call("mixProblem", name, dpi, sheetDpi),
    // With dropBytes the designs' bytes are let go (set to null) as soon as
    // they are in the module, so the file bytes do not stay held twice.
    build: async (designs, options: BuildOptions = {}) =>
      callEngine(
        engine,
        "build",
        [designs, options],
        { step: options.onStep },
        options.dropBytes ? () => designs.forEach((d) => (d.bytes = null)) : undefined,
      ),
    chunk: (type, data) => call("chunk", type, data),
    foldLabel: (text) => call("foldLabel", text),
    labelPx: (dpi) => call("labelPx", dpi),
    filmStats: (input) => call("filmStats", input),
    savingsCaption: (count, sqIn) => call("savingsCaption", count, sqIn),
    fillGaps: (free, fillers, turn, maxY, gap, options) => call("fillGaps", free, fillers, turn, maxY, gap, options),
    freeAround: (width, height, placed, gap) => call("freeAround", width, height, placed, gap),
    fillerBandHint: (mode, fillGaps, fillers, customers) => call("fillerBandHint", mode, fillGaps, fillers, customers),
    migrateSettings,
    defaultFillGaps,
    crc: (bytes) => withBytes(bytes, (ptr) => engine.ex.korvu_crc(ptr, bytes.length) >>> 0),
  };
}
