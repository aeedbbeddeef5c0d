// The third script of the page: the app. It starts once the engine is ready;
// html[data-ready] marks that start-up has run to its end (or its failure).
import { start } from "./app/start";
import { fail } from "./app/toast";

async function boot(): Promise<void> {
  let engineFailure: unknown = null;
  try {
    await globalThis.DureRizeveReady;
  } catch (e) {
    engineFailure = e;
  }
  await start();
  if (engineFailure !== null) fail(engineFailure);
  document.documentElement.dataset.ready = "1";
}

void boot();
export {};
