// The one place that moves values in and out of engine.wasm. Arguments go in
// as a JSON array in which every byte array (Uint8Array, or Uint16Array for
// 16-bit samples) is replaced by {"$b": index} and passed by address; the
// reply comes back the same way. Byte arrays the engine changed in place are
// copied back into the caller's arrays. Output the engine streams out while
// it runs (written sheets) arrives in pieces and stands in the reply as
// {"$s": stream}.
import type { Engine, EngineHooks } from "./module";

export type Samples = Uint8Array | Uint16Array;

const toUtf8 = new TextEncoder();
const utf8 = new TextDecoder();

export class EngineFailure extends Error {}

// A lone UTF-16 surrogate has no UTF-8 form, and the engine's JSON parser
// refuses its escape; it becomes U+FFFD, as TextEncoder would make it.
const LONE_SURROGATE = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/g;

// Any surrogate at all: a quick test that sends a string the careful way.
const SURROGATE = /[\ud800-\udfff]/;

// Deeper than any argument the interface builds; a deeper (or circular) one
// goes the careful way, which reports it as JSON.stringify does.
const PLAIN_DEPTH = 64;

// True when JSON.stringify writes `value` exactly as the replacer below would
// have it: only arrays, plain objects without toJSON, and strings without
// surrogates. A walk in plain code is several times faster than a replacer
// call for every value, and the plan hands thousands of pieces to every call.
function plainTree(value: unknown, depth = 0): boolean {
  if (typeof value === "string") return !SURROGATE.test(value);
  if (typeof value !== "object" || value === null) return true;
  if (depth > PLAIN_DEPTH) return false;
  if (Array.isArray(value)) {
    for (const v of value) if (!plainTree(v, depth + 1)) return false;
    return true;
  }
  const proto: unknown = Object.getPrototypeOf(value);
  if ((proto !== Object.prototype && proto !== null) || "toJSON" in value) return false;
  for (const k of Object.keys(value)) if (!plainTree((value as Record<string, unknown>)[k], depth + 1)) return false;
  return true;
}

function bytesOf(a: Samples): Uint8Array {
  return a instanceof Uint8Array ? a : new Uint8Array(a.buffer, a.byteOffset, a.byteLength);
}

// Calls one engine operation. The hooks stay set only while it runs.
// `copied`, when given, runs once the arguments' bytes are in the module, so
// a caller that allows it can let go of its own copies before the engine
// starts (the build's dropBytes); no changed bytes come back after that.
export function callEngine<T>(
  engine: Engine,
  name: string,
  args: unknown[],
  hooks: EngineHooks = {},
  copied?: () => void,
): T {
  const { ex } = engine;
  const blobs: Samples[] = [];
  const json = plainTree(args) ? JSON.stringify(args) : JSON.stringify(args, (_key, value: unknown) => {
    if (typeof value === "string") return value.replace(LONE_SURROGATE, "\ufffd");
    // Bytes in other wrappings (a canvas's clamped array, a bare buffer) are bytes too.
    if (value instanceof Uint8ClampedArray) value = new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
    else if (value instanceof ArrayBuffer) value = new Uint8Array(value);
    if (value instanceof Uint8Array || value instanceof Uint16Array) {
      blobs.push(value);
      return value instanceof Uint16Array ? { $b: blobs.length - 1, t: "u16" } : { $b: blobs.length - 1 };
    }
    return value;
  });
  const head = [toUtf8.encode(name), toUtf8.encode(json)];
  // Allocate everything first: an allocation may grow the memory, which
  // detaches every view taken before it.
  const headPtrs = head.map((b) => ex.korvu_alloc(b.length));
  const blobPtrs = blobs.map((b) => ex.korvu_alloc(b.byteLength));
  const table = ex.korvu_alloc(8 * blobs.length);
  let reply = 0;
  try {
    const mem = new Uint8Array(ex.memory.buffer);
    head.forEach((b, i) => mem.set(b, headPtrs[i]));
    blobs.forEach((b, i) => mem.set(bytesOf(b), blobPtrs[i]));
    const words = new DataView(ex.memory.buffer);
    blobs.forEach((b, i) => {
      words.setUint32(table + 8 * i, blobPtrs[i], true);
      words.setUint32(table + 8 * i + 4, b.byteLength, true);
    });
    if (copied) {
      blobs.fill(new Uint8Array(0));
      copied();
    }
    const streams: Uint8Array[][] = [];
    const saved = engine.hooks;
    engine.hooks = {
      step: hooks.step,
      emit: (stream, bytes) => (streams[stream] ??= []).push(bytes),
    };
    try {
      reply = ex.korvu_call(headPtrs[0], head[0].length, headPtrs[1], head[1].length, table, blobs.length);
    } finally {
      engine.hooks = saved;
    }
    // The engine frees inputs it is done with early and zeroes their entry.
    const after = new DataView(ex.memory.buffer);
    blobs.forEach((_b, i) => {
      if (after.getUint32(table + 8 * i, true) === 0) blobPtrs[i] = 0;
    });
    return readReply<T>(engine, reply, blobs, blobPtrs, streams);
  } finally {
    if (reply) ex.korvu_reply_free(reply);
    for (const p of [...headPtrs, ...blobPtrs, table]) if (p) ex.korvu_free(p);
  }
}

function joined(pieces: Uint8Array[] = []): Uint8Array {
  const out = new Uint8Array(pieces.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of pieces) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

function readReply<T>(engine: Engine, reply: number, blobs: Samples[], blobPtrs: number[], streams: Uint8Array[][]): T {
  const { ex } = engine;
  const mem = new Uint8Array(ex.memory.buffer);
  const w = new DataView(ex.memory.buffer);
  const word = (i: number) => w.getUint32(reply + 4 * i, true);
  const [ok, text, textLen, count, blobTable, changed, changedTable] = [0, 1, 2, 3, 4, 5, 6].map(word);
  const message = utf8.decode(mem.subarray(text, text + textLen));
  if (!ok) throw new EngineFailure(message);
  for (let i = 0; i < changed; i++) {
    const k = w.getUint32(changedTable + 4 * i, true);
    if (blobs[k].byteLength === 0) continue;
    bytesOf(blobs[k]).set(mem.subarray(blobPtrs[k], blobPtrs[k] + blobs[k].byteLength));
  }
  const out: Uint8Array[] = [];
  for (let i = 0; i < count; i++) {
    const p = w.getUint32(blobTable + 8 * i, true);
    const n = w.getUint32(blobTable + 8 * i + 4, true);
    out.push(mem.slice(p, p + n));
  }
  // References are objects keyed "$b" or "$s", which the engine writes
  // unescaped: a reply without a "$" has none and parses without a reviver,
  // which costs V8 a call for every value.
  if (!message.includes("$")) return JSON.parse(message) as T;
  return JSON.parse(message, (_key, value: unknown) => {
    if (value && typeof value === "object" && "$s" in value) return joined(streams[(value as { $s: number }).$s]);
    if (value && typeof value === "object" && "$b" in value) {
      const ref = value as { $b: number; t?: string };
      const bytes = out[ref.$b];
      return ref.t === "u16" ? new Uint16Array(bytes.buffer, bytes.byteOffset, bytes.byteLength >> 1) : bytes;
    }
    return value;
  }) as T;
}
