// DureRizeve: the engine's published interface, marshalled onto the wasm exports.
import type { EngineExports } from "./module";

export interface DureRizeveApi {
  crc(bytes: Uint8Array): number;
}

export function makeApi(ex: EngineExports): DureRizeveApi {
  function withBytes<T>(bytes: Uint8Array, use: (ptr: number) => T): T {
    const ptr = ex.korvu_alloc(bytes.length);
    try {
      new Uint8Array(ex.memory.buffer, ptr, bytes.length).set(bytes);
      return use(ptr);
    } finally {
      ex.korvu_free(ptr);
    }
  }
  return {
    crc: (bytes) => withBytes(bytes, (ptr) => ex.korvu_crc(ptr, bytes.length) >>> 0),
  };
}
