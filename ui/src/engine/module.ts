// Loading engine.wasm and the few imports it needs. Shared by the page, the
// build worker and the tests under Node, which hand over the module's bytes.

export interface EngineExports {
  memory: WebAssembly.Memory;
  _initialize(): void;
  korvu_alloc(size: number): number;
  korvu_free(ptr: number): void;
  korvu_crc(ptr: number, len: number): number;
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
    environ_get: () => 0,
    environ_sizes_get: () => 0,
    proc_exit: (code: number) => { throw new Error(`engine exited with status ${code}`); },
  };
}

export async function instantiateEngine(source: BufferSource | Response | Promise<Response>): Promise<EngineExports> {
  const imports = { wasi_snapshot_preview1: wasiStubs() } as WebAssembly.Imports;
  let instance: WebAssembly.Instance;
  if (source instanceof Response || source instanceof Promise) {
    instance = (await WebAssembly.instantiateStreaming(source, imports)).instance;
  } else {
    instance = (await WebAssembly.instantiate(source, imports)).instance;
  }
  const ex = instance.exports as unknown as EngineExports;
  ex._initialize();
  return ex;
}
