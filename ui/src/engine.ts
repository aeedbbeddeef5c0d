// The first script of the page: loads engine.wasm and publishes DureRizeve.
// The app waits on DureRizeveReady before it starts.
import { instantiateEngine } from "./engine/module";
import { makeApi, type DureRizeveApi } from "./engine/api";

declare global {
  // eslint-disable-next-line no-var
  var DureRizeve: DureRizeveApi;
  // eslint-disable-next-line no-var
  var DureRizeveReady: Promise<DureRizeveApi>;
}

globalThis.DureRizeveReady = instantiateEngine(fetch("engine.wasm")).then((ex) => {
  globalThis.DureRizeve = makeApi(ex);
  return globalThis.DureRizeve;
});
