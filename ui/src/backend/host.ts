// The host-backed storage variant: each operation is one command of the
// desktop shell (POST korvu://localhost/ipc/<command> through its bridge
// object). A failure arrives as the host's one text and passes through as
// the message of the operation's error.
import type { AppPaths, Backend, DirEntry, InspectedFacts, SheetBuild, WindowHandlers } from "./types";
import { percentPath } from "./text";
import { dispatchHostEvent, onHostEvent, type KorvuHost } from "./shell";

const asList = (v: unknown): string[] => (Array.isArray(v) ? v.map(String) : typeof v === "string" ? [v] : []);
const asBytes = (v: unknown): Uint8Array =>
  v instanceof Uint8Array ? v : v instanceof ArrayBuffer ? new Uint8Array(v) : new Uint8Array(0);

export function hostBackend(host: KorvuHost): Backend {
  async function call<T>(command: string, args: object = {}): Promise<T> {
    try {
      return (await host.invoke(command, args)) as T;
    } catch (e) {
      throw e instanceof Error ? e : new Error(String(e));
    }
  }
  const done = async (p: Promise<unknown>): Promise<void> => void (await p);

  // Subscribed once, now: the host drops events while no dispatcher exists.
  globalThis.__korvuHostEvent = dispatchHostEvent;
  // The host holds the window open (about 2 s at most) until close_ready; a
  // page whose app has not wired itself yet has nothing to flush and answers
  // at once.
  let flushBeforeClose: () => Promise<void> = async () => undefined;
  onHostEvent("close", () => {
    void flushBeforeClose()
      .catch(() => undefined)
      .then(() => host.invoke("close_ready"))
      .catch(() => undefined);
  });

  // Step texts of the builds running, by build id; a step that arrives after
  // its build answered has nobody left to tell.
  const buildSteps = new Map<string, (text: string) => void>();
  let nextBuild = 1;
  onHostEvent("build_step", (detail) => {
    const d = detail as { id?: unknown; step?: unknown } | null;
    if (d && typeof d.step === "string") buildSteps.get(String(d.id))?.(d.step);
  });

  return {
    real: true,
    paths: () => call<AppPaths>("app_paths"),
    listDir: (path) => call<DirEntry[]>("list_dir", { path }),
    makeDir: (path) => done(call("make_dir", { path })),
    exists: (path) => call<boolean>("exists", { path }),
    readBytes: async (path) => asBytes(await call("read_bytes", { path })),
    readHead: async (path, len) => asBytes(await call("read_head", { path, len })),
    readText: (path) => call<string | null>("read_text", { path }),
    // The scheme then answers korvu://localhost/thumbs/<customer>/<file>
    // from that library's ".thumbs" folders, so pictures never cross the
    // bridge as bytes.
    serveThumbs: (library) => call<string>("serve_thumbs", { library }),
    writeText: (path, text, newOnly) => done(call("write_text", { path, text, newOnly: newOnly === true })),
    async writeBytes(path, bytes, newOnly) {
      const headers: Record<string, string> = { path: percentPath(path) };
      if (newOnly === true) headers["new-only"] = "1";
      try {
        await host.invokeRaw("write_bytes", bytes, headers);
      } catch (e) {
        throw e instanceof Error ? e : new Error(String(e));
      }
    },
    copyFile: (from, to) => done(call("copy_file", { from, to })),
    rename: (from, to) => done(call("rename_path", { from, to })),
    remove: (path, library) => done(call("delete_path", { path, library })),
    open: (path) => done(call("open_path", { path })),
    reveal: (path) => done(call("reveal_path", { path })),
    // The host reads the file and writes the thumbnail itself (making
    // ".thumbs"); a design it can't use still answers, with `error`.
    inspectDesign: (path, thumb) => call<InspectedFacts>("inspect_design", { path, thumb }),
    // The host reads the design and filler files and leaves each sheet in a
    // hidden temporary file in job.folder; only the record comes back.
    async buildSheet(job, onStep) {
      const id = `build-${nextBuild++}`;
      buildSteps.set(id, onStep);
      try {
        return await call<SheetBuild>("build_sheet", {
          id,
          folder: job.folder,
          job: { designs: job.designs, fillers: job.fillers ?? [], options: job.options },
        });
      } finally {
        buildSteps.delete(id);
      }
    },
    commitSheet: (temp, path) => done(call("commit_sheet", { temp, path })),
    discardSheets: (temps) => done(call("discard_sheets", { temps }).catch(() => undefined)),
    pickFolder: async (title, start) => (await call<string | null>("pick_folder", { title, start: start || null })) || null,
    pickPngs: async () => asList(await call("pick_pngs")),
    onDrop(onFiles, onHover) {
      onHostEvent("hover", (on) => onHover(on === true));
      onHostEvent("drop", (paths) => onFiles(asList(paths)));
    },
    onWindow(h: WindowHandlers) {
      onHostEvent("focus", () => h.focus());
      onHostEvent("hide", () => h.hide());
      flushBeforeClose = () => h.close();
    },
  };
}
