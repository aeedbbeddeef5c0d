// Loading engine.wasm with what it imports: the platform pieces the engine
// leaves to the page (zlib through fflate, collation through Intl.Collator,
// NFD and upper-case mapping through String methods, progress texts) and the
// few WASI calls the C++ runtime links in. Shared by the page, the worker and
// the tests under Node, which hand over the module's bytes.
import { Unzlib, Zlib, unzlibSync } from "fflate";

export interface EngineExports {
  memory: WebAssembly.Memory;
  _initialize(): void;
  korvu_alloc(size: number): number;
  korvu_free(ptr: number): void;
  korvu_crc(ptr: number, len: number): number;
  korvu_call(name: number, nameLen: number, json: number, jsonLen: number, blobs: number, count: number): number;
  korvu_reply_free(reply: number): void;
  korvu_sink(ctx: number, ptr: number, len: number): void;
}

// Per-call hooks the marshalling layer sets while an operation runs.
export interface EngineHooks {
  step?: (text: string) => void;
  // Bytes of output stream `stream`, handed out while the operation runs.
  emit?: (stream: number, bytes: Uint8Array) => void;
}

export interface Engine {
  ex: EngineExports;
  hooks: EngineHooks;
}

const utf8 = new TextDecoder();
const toUtf8 = new TextEncoder();

// Collators by the strength the engine asks for: 1 primary (base letters),
// 2 secondary (accents too), 3 tertiary (case too); digit runs compare as numbers.
const SENSITIVITY: Record<number, Intl.CollatorOptions["sensitivity"]> = { 1: "base", 2: "accent", 3: "variant" };
// The engine's native collation is ICU's "en" order; the same locale here.
const LOCALE = "en";

// fflate's code 0 is "unexpected EOF": the stream was cut short. A RangeError
// is an array the engine could not get memory for.
function inflateFailure(e: unknown): number {
  if (e instanceof RangeError) return -3;
  return (e as { code?: number }).code === 0 ? -2 : -1;
}

// Input is fed to fflate a step at a time, and no step is larger than could
// finish the output still wanted (plus a little): deflate expands at most
// about 1032:1, so a stream that runs on past cap is inflated only a little
// past it. fflate copies long runs byte by byte (~20 MB/s), so this matters.
const MAX_RATIO = 1032;
const STEP_MIN = 1 << 10;
const STEP_MAX = 1 << 16;

// Inflates the stream at [inPtr, inPtr + inLen) into [outPtr, outPtr + cap) and
// stops once cap bytes are out, so a stream that runs on (a PNG's image data
// followed by gigabytes of zeros) costs no more than cap. Returns the count,
// below cap only when the stream ended first; throws as fflate does.
function inflatePrefix(mem: () => Uint8Array, inPtr: number, inLen: number, outPtr: number, cap: number): number {
  let got = 0;
  const z = new Unzlib((chunk) => {
    const take = Math.min(chunk.length, cap - got);
    // No engine code runs during the import, so memory cannot grow (and move) meanwhile.
    if (take > 0) mem().set(chunk.subarray(0, take), outPtr + got);
    got += take;
  });
  for (let at = 0; at < inLen && got < cap; ) {
    const step = Math.min(STEP_MAX, Math.max(STEP_MIN, Math.ceil((cap - got) / MAX_RATIO) + STEP_MIN));
    const end = Math.min(inLen, at + step);
    // A copy: fflate may keep the input it has not used yet between pushes.
    z.push(mem().slice(inPtr + at, inPtr + end), false);
    at = end;
  }
  // All input given and still short of cap: the last push checks that the
  // stream really ended (fflate throws "unexpected EOF" otherwise).
  if (got < cap) z.push(new Uint8Array(0), true);
  return got;
}

function platform(engine: { ex?: EngineExports; hooks: EngineHooks }): Record<string, (...args: number[]) => number | void> {
  const ex = () => engine.ex as EngineExports;
  const mem = () => new Uint8Array(ex().memory.buffer);
  const str = (ptr: number, len: number) => utf8.decode(mem().subarray(ptr, ptr + len));
  let inflated: Uint8Array | null = null;
  const deflaters = new Map<number, { z: Zlib; out: Uint8Array[] }>();
  let nextDeflater = 1;
  const collators = new Map<number, Intl.Collator>();

  // Copies bytes into memory the module owns and returns the address; the
  // caller (C++) frees it.
  const give = (bytes: Uint8Array): number => {
    const ptr = ex().korvu_alloc(bytes.length);
    mem().set(bytes, ptr);
    return ptr;
  };

  return {
    korvu_inflate(inPtr, inLen, outPtr, cap) {
      try {
        if (cap > 0) return inflatePrefix(mem, inPtr, inLen, outPtr, cap);
        inflated = unzlibSync(mem().subarray(inPtr, inPtr + inLen));
        return inflated.length;
      } catch (e) {
        return inflateFailure(e);
      }
    },
    korvu_inflate_take(outPtr, len) {
      if (inflated) mem().set(inflated.subarray(0, len), outPtr);
      inflated = null;
    },
    korvu_deflate_open(level) {
      const out: Uint8Array[] = [];
      const z = new Zlib({ level: Math.min(9, Math.max(0, level)) as 6 }, (chunk) => out.push(chunk));
      deflaters.set(nextDeflater, { z, out });
      return nextDeflater++;
    },
    korvu_deflate_push(handle, ptr, len, final, sinkCtx) {
      const d = deflaters.get(handle);
      if (!d) return;
      // fflate copies its input before push returns, so a view is enough; the
      // output is handed back only afterwards, because handing it back
      // allocates and may grow (and so move) the memory the view points into.
      d.z.push(mem().subarray(ptr, ptr + len), final !== 0);
      for (const chunk of d.out.splice(0)) {
        const p = give(chunk);
        ex().korvu_sink(sinkCtx, p, chunk.length);
        ex().korvu_free(p);
      }
    },
    korvu_deflate_close(handle) {
      deflaters.delete(handle);
    },
    korvu_collate(strength, a, aLen, b, bLen) {
      let c = collators.get(strength);
      if (!c) {
        c = new Intl.Collator(LOCALE, { numeric: true, sensitivity: SENSITIVITY[strength] ?? "variant" });
        collators.set(strength, c);
      }
      return c.compare(str(a, aLen), str(b, bLen));
    },
    korvu_textmap(kind, ptr, len, outPtr) {
      const s = str(ptr, len);
      const bytes = toUtf8.encode(kind === 1 ? s.normalize("NFD") : kind === 2 ? s.toUpperCase() : s.toLowerCase());
      const p = give(bytes);
      new DataView(ex().memory.buffer).setUint32(outPtr, p, true);
      return bytes.length;
    },
    korvu_step(ptr, len) {
      engine.hooks.step?.(str(ptr, len));
    },
    korvu_emit(stream, ptr, len) {
      engine.hooks.emit?.(stream, mem().slice(ptr, ptr + len));
    },
  };
}

// WASI calls the C++ runtime links in. The engine has no files, clock or
// environment of its own, so each is a harmless stub.
function wasiStubs(): Record<string, (...args: number[]) => number> {
  const nosys = 52;
  return {
    fd_close: () => nosys,
    fd_seek: () => nosys,
    fd_write: () => nosys,
    fd_read: () => nosys,
    fd_fdstat_get: () => nosys,
    fd_prestat_get: () => 8,
    fd_prestat_dir_name: () => nosys,
    environ_get: () => 0,
    environ_sizes_get: () => 0,
    args_get: () => 0,
    args_sizes_get: () => 0,
    clock_time_get: () => nosys,
    random_get: () => nosys,
    proc_exit: (code: number) => {
      throw new Error(`engine exited with status ${code}`);
    },
  };
}

export async function instantiateEngine(source: BufferSource | Response | Promise<Response>): Promise<Engine> {
  const engine: { ex?: EngineExports; hooks: EngineHooks } = { hooks: {} };
  const imports = { wasi_snapshot_preview1: wasiStubs(), env: platform(engine) } as WebAssembly.Imports;
  let instance: WebAssembly.Instance;
  if (source instanceof Response || source instanceof Promise) {
    instance = (await WebAssembly.instantiateStreaming(source, imports)).instance;
  } else {
    instance = (await WebAssembly.instantiate(source, imports)).instance;
  }
  engine.ex = instance.exports as unknown as EngineExports;
  engine.ex._initialize();
  return engine as Engine;
}
