// The page's side of the engine worker: decode, profile, inspect and build run in
// ui/src/worker.ts on the worker's own engine.wasm instance, so a long build
// never freezes the window. Each call is one request; the worker answers with
// progress texts (in order) and then the result or the failure text.
import { profileSource } from "./types";
import type { BuildOptions, BuildResult, DecodedImage, DesignInput, DesignInspection, ProfileSource, ProfileSummary } from "./types";

export type WorkerOp = "decode" | "profile" | "inspect" | "build";

export interface WorkerRequest {
  id: number;
  op: WorkerOp;
  args: unknown[];
}

export type WorkerReply =
  | { id: number; step: string }
  | { id: number; result: unknown }
  | { id: number; error: string };

interface Pending {
  op: WorkerOp;
  resolve(value: unknown): void;
  reject(error: Error): void;
  step?: (text: string) => void;
}

export interface WorkerMembers {
  decode(bytes: Uint8Array, name: string): Promise<DecodedImage>;
  profile(source: ProfileSource): Promise<ProfileSummary>;
  /** A design's facts from its bytes (the bytes are copied, not handed over). */
  inspect(bytes: Uint8Array, name: string): Promise<DesignInspection>;
  build(designs: DesignInput[], options?: BuildOptions): Promise<BuildResult>;
}

export function workerMembers(url: string | URL): WorkerMembers {
  let worker: Worker | null = null;
  let nextId = 1;
  const pending = new Map<number, Pending>();

  function failAll(text: string): void {
    for (const p of pending.values()) p.reject(new Error(text));
    pending.clear();
  }

  function start(): Worker {
    const w = new Worker(url);
    w.onmessage = (event: MessageEvent<WorkerReply>) => {
      const reply = event.data;
      const p = pending.get(reply.id);
      if (!p) return;
      if ("step" in reply) {
        p.step?.(reply.step);
        return;
      }
      pending.delete(reply.id);
      if ("error" in reply) p.reject(new Error(reply.error));
      else p.resolve(reply.result);
      // A WebAssembly memory only grows: once a build is done and nothing else
      // waits, let the worker go so the memory a large sheet took goes with
      // it. The next call starts a fresh one.
      if (p.op === "build" && pending.size === 0 && worker === w) {
        w.terminate();
        worker = null;
      }
    };
    // A worker that dies (out of memory, a trap) takes its calls with it;
    // the next call starts a fresh one.
    w.onerror = (event: ErrorEvent) => {
      event.preventDefault();
      w.terminate();
      if (worker === w) worker = null;
      failAll(event.message || "The sheet engine stopped unexpectedly.");
    };
    return w;
  }

  function run<T>(op: WorkerOp, args: unknown[], step?: (text: string) => void, transfer: Transferable[] = []): Promise<T> {
    const id = nextId++;
    return new Promise<T>((resolve, reject) => {
      worker ??= start(); // a worker refused by the page's policy rejects this call
      pending.set(id, { op, resolve: resolve as (v: unknown) => void, reject, step });
      // Inputs are copied unless the caller lets go of them (transfer).
      (worker as Worker).postMessage({ id, op, args } satisfies WorkerRequest, transfer);
    });
  }

  // With dropBytes the designs' bytes move to the worker instead of being
  // copied, and the caller's inputs let go of them (bytes set to null), as
  // the build in one thread would. Only arrays that own their whole buffer
  // move; any other is copied.
  function handOver(designs: DesignInput[]): { designs: DesignInput[]; transfer: Transferable[] } {
    const transfer: ArrayBuffer[] = [];
    const moved = designs.map((d) => {
      const b = d.bytes;
      if (b && b.buffer instanceof ArrayBuffer && b.byteOffset === 0 && b.byteLength === b.buffer.byteLength && !transfer.includes(b.buffer))
        transfer.push(b.buffer);
      const copy = { ...d };
      d.bytes = null;
      return copy;
    });
    return { designs: moved, transfer };
  }

  return {
    decode: (bytes, name) => run("decode", [bytes, name]),
    profile: (source) => run("profile", [profileSource(source)]),
    inspect: (bytes, name) => run("inspect", [bytes, name]),
    build: (designs, options = {}) => {
      const { onStep, ...rest } = options;
      if (!options.dropBytes) return run("build", [designs, rest], onStep);
      const given = handOver(designs);
      return run("build", [given.designs, rest], onStep, given.transfer);
    },
  };
}

// The ArrayBuffers inside a result, so the worker can hand them over
// without copying.
export function buffersOf(value: unknown, out: ArrayBuffer[] = [], seen = new Set<unknown>()): ArrayBuffer[] {
  if (value === null || typeof value !== "object" || seen.has(value)) return out;
  seen.add(value);
  if (ArrayBuffer.isView(value)) {
    if (value.buffer instanceof ArrayBuffer && !out.includes(value.buffer)) out.push(value.buffer);
    return out;
  }
  for (const v of Object.values(value)) buffersOf(v, out, seen);
  return out;
}
