// The first script of the page: loads engine.wasm and publishes DureRizeve.
// The app waits on DureRizeveReady before it starts. Planning members run on
// this thread's instance; decode, profile, inspect and build go to the engine worker.
import { instantiateEngine } from "./engine/module";
import { makeApi, type DureRizeveApi } from "./engine/api";
import { workerMembers } from "./engine/worker-client";

declare global {
  var DureRizeve: DureRizeveApi;
  var DureRizeveReady: Promise<DureRizeveApi>;
}

globalThis.DureRizeveReady = instantiateEngine(fetch("engine.wasm")).then((engine) => {
  const heavy = workerMembers(new URL("worker.js", document.baseURI));
  globalThis.DureRizeve = { ...makeApi(engine), ...heavy };
  return globalThis.DureRizeve;
});
