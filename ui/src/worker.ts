// The engine's Web Worker: its own instance of engine.wasm for the heavy
// operations (decode, profile, inspect, build), so the window never freezes. Requests
// and replies are described in ui/src/engine/worker-client.ts.
import { instantiateEngine } from "./engine/module";
import { makeApi } from "./engine/api";
import { buffersOf, type WorkerReply, type WorkerRequest } from "./engine/worker-client";
import type { BuildOptions, DesignInput, ProfileSource } from "./engine/types";

const scope = self as unknown as Worker;
const load = () => instantiateEngine(fetch("engine.wasm")).then(makeApi);
let ready = load();

function post(reply: WorkerReply, transfer: Transferable[] = []): void {
  scope.postMessage(reply, transfer);
}

scope.onmessage = async (event: MessageEvent<WorkerRequest>) => {
  const { id, op, args } = event.data;
  try {
    const api = await ready;
    let result: unknown;
    if (op === "decode") result = await api.decode(args[0] as Uint8Array, args[1] as string);
    else if (op === "profile") result = await api.profile(args[0] as ProfileSource);
    else if (op === "inspect") result = await api.inspect(args[0] as Uint8Array, args[1] as string);
    else if (op === "build") {
      const options = { ...(args[1] as BuildOptions), onStep: (step: string) => post({ id, step }) };
      result = await api.build(args[0] as DesignInput[], options);
    } else throw new Error(`unknown engine operation ${String(op)}`);
    // The result's byte arrays are the worker's own copies: hand them over.
    post({ id, result }, buffersOf(result));
  } catch (e) {
    if (e instanceof WebAssembly.RuntimeError) {
      // A trap (such as running out of memory) leaves the module's heap in an
      // unknown state: answer, and take a fresh instance for the next call.
      ready = load();
      post({ id, error: `The sheet engine stopped: ${e.message}` });
    } else {
      post({ id, error: e instanceof Error ? e.message : String(e) });
    }
  }
};
