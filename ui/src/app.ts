// The third script of the page: the app. It starts once the engine is ready.
async function start(): Promise<void> {
  await globalThis.DureRizeveReady;
  document.documentElement.dataset.ready = "1";
}

void start();
export {};
