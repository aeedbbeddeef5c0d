// The in-memory storage variant: a small file tree that lives as long as the
// page, so the interface runs in an ordinary browser without the host.
import type { AppPaths, Backend, BuiltSheet, DirEntry, EngineInspection, InspectedFacts, WindowHandlers } from "./types";
import type { BuildOptions, BuildResult, DesignInput, FillerInput } from "../engine/types";
import { utf8Bytes, utf8Text } from "./text";
import { makeThumb, type Thumb } from "../design/thumbnail";

interface Stored {
  bytes: Uint8Array;
  modified: number;
}

const parentOf = (p: string): string => {
  const at = p.lastIndexOf("/");
  return at < 0 ? "" : p.slice(0, at);
};

/** Browser-only pieces, kept apart so the tree can be tested under Node. */
export interface MemoryShell {
  prompt(text: string, value: string): string | null;
  notice(text: string): void;
  showPng(bytes: Uint8Array): void;
  choosePngs(): Promise<File[]>;
  listenDrops(onFiles: (files: File[]) => void, onHover: (on: boolean) => void): void;
  listenWindow(h: WindowHandlers): void;
}

/** How the demo inspects a design: the engine, then the page's own thumbnail. */
export interface DemoInspector {
  /** The engine's inspection of one file's bytes (in its Web Worker). */
  inspect(bytes: Uint8Array, name: string): Promise<EngineInspection>;
  /** A thumbnail drawn with the page's image decoder. */
  makeThumb(bytes: Uint8Array): Promise<Thumb>;
}

/** How the demo builds sheets: the engine's build in its Web Worker. */
export type DemoBuild = (designs: DesignInput[], options: BuildOptions) => Promise<BuildResult>;

// A built sheet waits under a hidden name, as on disk: ".<name>.<id>-<n>.part".
const TEMP_NAME = /^\..+\.\d+-\d+\.part$/;
const fileOf = (p: string): string => p.slice(p.lastIndexOf("/") + 1);
const isTemp = (p: string): boolean => TEMP_NAME.test(fileOf(p));
const afterSlash = (key: string): string => (key.includes(" / ") ? key.slice(key.indexOf(" / ") + 3) : key);

const message = (e: unknown): string => (e instanceof Error ? e.message : String(e));

export function memoryBackend(
  shell: MemoryShell = browserShell(),
  inspector: DemoInspector = pageInspector(),
  engineBuild: DemoBuild = (designs, options) => globalThis.DureRizeve.build(designs, options),
): Backend {
  const files = new Map<string, Stored>();
  let tempCount = 0;
  // Insertion order is the order folders were made: listings follow it.
  const folders = new Set<string>(["/Demo Library"]);
  const startTime = Date.now();

  function makeFolder(p: string): void {
    while (p !== "" && !folders.has(p)) {
      folders.add(p);
      p = parentOf(p);
    }
  }
  function store(p: string, bytes: Uint8Array): void {
    makeFolder(parentOf(p));
    files.set(p, { bytes, modified: Date.now() });
  }
  const has = (p: string): boolean => files.has(p) || folders.has(p);
  const under = (p: string, root: string): boolean => p === root || p.startsWith(root + "/");
  function read(p: string): Stored {
    const f = files.get(p);
    if (!f) throw new Error(`Can't read ${p}`);
    return f;
  }
  async function storeFiles(list: File[]): Promise<string[]> {
    const out: string[] = [];
    for (const f of list) {
      const p = `/Picked/${f.name}`;
      store(p, new Uint8Array(await f.arrayBuffer()));
      out.push(p);
    }
    return out;
  }

  return {
    real: false,
    async paths(): Promise<AppPaths> {
      return { defaultLibrary: "/Demo Library", config: "/Config", sep: "/" };
    },
    async listDir(path) {
      const seen = new Set<string>();
      const out: DirEntry[] = [];
      for (const p of [...folders, ...files.keys()]) {
        if (seen.has(p) || parentOf(p) !== path) continue;
        seen.add(p);
        const f = files.get(p);
        out.push({ name: p.slice(path.length + 1), is_dir: !f, size: f ? f.bytes.length : 0, modified: f ? f.modified : startTime });
      }
      return out;
    },
    async makeDir(path) {
      makeFolder(path);
    },
    async exists(path) {
      return has(path);
    },
    // Every read hands out a copy: a caller may change its bytes or hand
    // their buffer to a worker (which detaches it), and the stored file must
    // stay as it was.
    async readBytes(path) {
      return read(path).bytes.slice();
    },
    async readHead(path, len) {
      return read(path).bytes.slice(0, Math.max(0, len));
    },
    async readText(path) {
      const f = files.get(path);
      return f ? utf8Text(f.bytes) : null;
    },
    async writeText(path, text, newOnly) {
      if (newOnly === true && files.has(path)) throw new Error(`exists:${path} is already there`);
      store(path, utf8Bytes(text));
    },
    async writeBytes(path, bytes, newOnly) {
      if (newOnly === true && files.has(path)) throw new Error(`exists:${path} is already there`);
      store(path, bytes.slice());
    },
    async copyFile(from, to) {
      if (files.has(to)) throw new Error(`exists:${to} already exists`);
      store(to, read(from).bytes.slice());
    },
    async rename(from, to) {
      if (has(to) && from.toLowerCase() !== to.toLowerCase()) throw new Error(`${to} already exists`);
      const move = (p: string): string => (under(p, from) ? to + p.slice(from.length) : p);
      const keptFolders = [...folders].map(move);
      const keptFiles = [...files].map(([p, f]) => [move(p), f] as const);
      folders.clear();
      keptFolders.forEach((p) => folders.add(p));
      files.clear();
      keptFiles.forEach(([p, f]) => files.set(p, f));
      makeFolder(parentOf(to));
    },
    async remove(path, library) {
      const root = `${library}/Customers/`;
      const rest = path.startsWith(root) ? path.slice(root.length).split("/") : null;
      if (!rest || rest.some((n) => n === "" || n === "..")) throw new Error(`Refusing to delete ${path}`);
      if (!has(path)) throw new Error(`${path} isn't there`);
      for (const p of [...folders]) if (under(p, path)) folders.delete(p);
      for (const p of [...files.keys()]) if (under(p, path)) files.delete(p);
    },
    async open(path) {
      const f = files.get(path);
      if (f) shell.showPng(f.bytes);
    },
    async reveal(path) {
      shell.notice(`In the desktop app this shows ${path} in Finder or File Explorer.`);
    },
    async inspectDesign(path, thumb) {
      let bytes: Uint8Array;
      try {
        bytes = read(path).bytes.slice();
      } catch (e) {
        return { error: message(e) };
      }
      let found: InspectedFacts;
      try {
        found = await inspector.inspect(bytes, path.slice(path.lastIndexOf("/") + 1));
      } catch (e) {
        return { error: message(e) };
      }
      // Without a header there is nothing to draw.
      if (found.w === undefined || thumb === null) return found;
      try {
        const t = await inspector.makeThumb(bytes);
        store(thumb, t.png);
        // A design too large for the engine to decode here (or one it could
        // not decode) takes its box from the thumbnail.
        return { ...found, trim: found.trim === undefined ? t.trim : found.trim, tscale: t.scale };
      } catch {
        return { ...found, noThumb: true };
      }
    },
    // Reads the files as the host would, builds in the engine's worker, and
    // keeps each sheet as a hidden file in the folder until it is committed.
    async buildSheet(job, onStep) {
      const designs: DesignInput[] = job.designs.map(({ path, ...d }, i) => {
        onStep(`Reading ${afterSlash(d.itemNumber)} (${i + 1} of ${job.designs.length})…`);
        return { ...d, bytes: read(path).bytes.slice() };
      });
      const warnings: string[] = [];
      const fillers: FillerInput[] = [];
      for (const { path, ...f } of job.fillers ?? []) {
        const stored = files.get(path);
        if (stored) fillers.push({ ...f, bytes: stored.bytes.slice() });
        else warnings.push(`${f.id} could not be read, so it was not used as a filler.`);
      }
      const built = await engineBuild(designs, { ...job.options, fillers, dropBytes: true, onStep });
      makeFolder(job.folder);
      const sheets: BuiltSheet[] = built.sheets.map(({ blob, ...sheet }, k) => {
        const temp = `${job.folder}/.sheet-${k + 1}.png.1-${++tempCount}.part`;
        store(temp, blob);
        return { ...sheet, temp, size: blob.length };
      });
      return { ...built, warnings: [...warnings, ...built.warnings], sheets };
    },
    async commitSheet(temp, path) {
      if (!isTemp(temp) || parentOf(temp) !== parentOf(path) || !files.has(temp)) throw new Error(`Not a sheet being saved: ${temp}`);
      const f = read(temp);
      files.delete(temp);
      if (files.has(path)) throw new Error(`exists:${path} is already there`);
      files.set(path, f);
    },
    // Pictures here are read as bytes and shown from handles of their own.
    async serveThumbs() {
      return null;
    },
    async discardSheets(temps) {
      for (const t of temps) if (isTemp(t)) files.delete(t);
    },
    async pickFolder(title) {
      return shell.prompt(`${title} (a folder path in the demo library)`, "/Demo Library");
    },
    async pickPngs() {
      return storeFiles(await shell.choosePngs());
    },
    onDrop(onFiles, onHover) {
      shell.listenDrops((list) => void storeFiles(list).then(onFiles), onHover);
    },
    onWindow(h) {
      shell.listenWindow(h);
    },
  };
}

// The engine's inspection runs on the worker's instance (ui/src/engine.ts
// publishes it on DureRizeve with the other heavy members).
function pageInspector(): DemoInspector {
  return {
    inspect: (bytes, name) => globalThis.DureRizeve.inspect(bytes, name),
    makeThumb,
  };
}

function browserShell(): MemoryShell {
  return {
    prompt: (text, value) => window.prompt(text, value),
    notice: (text) => window.alert(text),
    showPng(bytes) {
      const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type: "image/png" }));
      window.open(url, "_blank");
    },
    // A cancelled chooser fires no change event, so the promise never settles.
    choosePngs: () =>
      new Promise((resolve) => {
        const input = document.createElement("input");
        input.type = "file";
        input.multiple = true;
        input.accept = ".png,image/png";
        input.addEventListener("change", () => resolve([...(input.files ?? [])]));
        input.click();
      }),
    listenDrops(onFiles, onHover) {
      document.addEventListener("dragover", (e) => {
        e.preventDefault();
        onHover(true);
      });
      document.addEventListener("dragleave", (e) => {
        // Moving between elements fires dragleave too; only leaving the page
        // has no element to go to.
        if (!e.relatedTarget) onHover(false);
      });
      document.addEventListener("drop", (e) => {
        e.preventDefault();
        onHover(false);
        onFiles([...(e.dataTransfer?.files ?? [])]);
      });
    },
    listenWindow(h) {
      window.addEventListener("focus", () => h.focus());
      document.addEventListener("visibilitychange", () => {
        if (document.visibilityState === "hidden") h.hide();
      });
      window.addEventListener("pagehide", () => h.hide());
      // A browser cannot wait for the write; starting it is all it allows.
      window.addEventListener("beforeunload", () => void h.close());
    },
  };
}
