// The engine's Web Worker: its own instance of engine.wasm for the heavy
// operations (decode, profile, build), so the window never freezes.
import { instantiateEngine } from "./engine/module";
import { makeApi } from "./engine/api";

const ready = instantiateEngine(fetch("engine.wasm")).then(makeApi);

self.onmessage = async (event: MessageEvent) => {
  const api = await ready;
  const { id, op, bytes } = event.data as { id: number; op: string; bytes: Uint8Array };
  if (op === "crc") (self as unknown as Worker).postMessage({ id, result: api.crc(bytes) });
};
