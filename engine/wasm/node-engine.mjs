// engine.wasm under Node for the measuring scripts: the interface's own
// engine modules bundled by esbuild on the fly, the module instantiated from
// build/wasm (or KORVU_WASM) as `engine`, and DureRizeve made over it as `E`. `extra` names more
// exports to bundle beside it ("name" from "./path", relative to the tree).
import { build } from "esbuild";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";

export const root = join(dirname(fileURLToPath(import.meta.url)), "../..");

export async function loadEngine(extra = "") {
  const dir = mkdtempSync(join(tmpdir(), "korvu-engine-"));
  const bundle = join(dir, "engine.mjs");
  try {
    await build({
      stdin: {
        contents: `export { makeApi } from "./ui/src/engine/api"; export { instantiateEngine } from "./ui/src/engine/module"; ${extra}`,
        resolveDir: root,
        loader: "ts",
      },
      bundle: true,
      platform: "node",
      format: "esm",
      outfile: bundle,
      logLevel: "error",
    });
    const mod = await import(bundle);
    const wasmPath = process.env.KORVU_WASM ?? join(root, "build/wasm/engine/engine.wasm");
    const engine = await mod.instantiateEngine(readFileSync(wasmPath));
    return { ...mod, engine, E: mod.makeApi(engine) };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
