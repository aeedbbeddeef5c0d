// The storage bridge's contract, shared by its two variants and the app.
import type { BuildOptions, BuildResult, WrittenSheet } from "../engine/types";

export interface AppPaths {
  defaultLibrary: string;
  config: string;
  sep: string;
}

export interface DirEntry {
  name: string;
  is_dir: boolean;
  size: number;
  modified: number;
}

/** A box in a design's own pixels. */
export interface PixelBox {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** The colour profile summary the engine reads from a file's header chunks. */
export interface ProfileFacts {
  kind: "none" | "srgb" | "icc";
  space: string;
  name: string;
  srgbLike: boolean;
  key: string;
}

/**
 * What inspecting a design finds: the file's own facts, without what only the
 * library knows (version, listed size and time, marks set in the app). A file
 * that could not be read or is not a PNG has `error` alone; one that could be
 * read but not used has its header facts and `error`.
 */
export interface InspectedFacts {
  w?: number;
  h?: number;
  dpi?: number | null;
  depth?: number;
  profile?: ProfileFacts;
  /** Exact after a full decode; else the thumbnail's approximation; null when no art shows. */
  trim?: PixelBox | null;
  halo?: boolean;
  softPct?: number;
  exact?: boolean;
  tscale?: number;
  noThumb?: boolean;
  error?: string;
}

/** The engine's own answer for one file's bytes: no thumbnail part. */
export type EngineInspection = Omit<InspectedFacts, "tscale" | "noThumb">;

/** A design of a sheet build, named by its file: the bridge reads it, never the page. */
export interface SheetDesignFile {
  itemNumber: string;
  name?: string;
  qty?: number;
  dpi?: number;
  customer?: string;
  path: string;
}

/** A gap filler of a sheet build; one whose file can't be read is left out with a warning. */
export interface SheetFillerFile {
  id: string;
  name?: string;
  dpi?: number;
  customer?: string;
  shop?: boolean;
  path: string;
}

/** A sheet build: its files, the engine's options, and the folder its sheets are made in. */
export interface SheetJob {
  /** The Order Sheets folder (made when missing): the sheets wait there as hidden temporaries. */
  folder: string;
  designs: SheetDesignFile[];
  fillers?: SheetFillerFile[];
  options: Omit<BuildOptions, "onStep" | "fillers" | "dropBytes">;
}

/** One built sheet, waiting under a hidden temporary name until `commitSheet`. */
export interface BuiltSheet extends Omit<WrittenSheet, "blob"> {
  temp: string;
  /** The PNG's size in bytes. */
  size: number;
}

/** The engine's build result, with each sheet's bytes in its temporary file. */
export interface SheetBuild extends Omit<BuildResult, "sheets"> {
  sheets: BuiltSheet[];
}

export interface WindowHandlers {
  focus(): void;
  hide(): void;
  /** Settles once the pending sheet save is written; the window may then close. */
  close(): Promise<void>;
}

export interface Backend {
  /** true inside the desktop app, false for the in-memory demo. */
  readonly real: boolean;
  paths(): Promise<AppPaths>;
  listDir(path: string): Promise<DirEntry[]>;
  makeDir(path: string): Promise<void>;
  exists(path: string): Promise<boolean>;
  readBytes(path: string): Promise<Uint8Array>;
  readHead(path: string, len: number): Promise<Uint8Array>;
  /**
   * Has the thumbnails of `library`'s customers served by address and answers
   * the base address (the customer and file names follow, percent-encoded),
   * or null where pictures are read as bytes (the demo).
   */
  serveThumbs(library: string): Promise<string | null>;
  /** null when nothing is stored at the path. */
  readText(path: string): Promise<string | null>;
  writeText(path: string, text: string, newOnly?: boolean): Promise<void>;
  writeBytes(path: string, bytes: Uint8Array, newOnly?: boolean): Promise<void>;
  copyFile(from: string, to: string): Promise<void>;
  rename(from: string, to: string): Promise<void>;
  remove(path: string, library: string): Promise<void>;
  open(path: string): Promise<void>;
  reveal(path: string): Promise<void>;
  /** The chosen folder, or null when the user cancels. */
  pickFolder(title: string, start?: string): Promise<string | null>;
  pickPngs(): Promise<string[]>;
  onDrop(onFiles: (paths: string[]) => void, onHover: (on: boolean) => void): void;
  /** The window's focus, hide and close events, from the shell or the browser. */
  onWindow(handlers: WindowHandlers): void;
  /**
   * Reads one design file and answers its facts; when `thumb` is a path, the
   * thumbnail PNG is written there too (tscale, or noThumb when that failed).
   * A design that can't be used still answers, with `error`. Natively on the
   * host (no design bytes cross the bridge); in the demo through the engine's
   * Web Worker and the page's image decoder.
   */
  inspectDesign(path: string, thumb: string | null): Promise<InspectedFacts>;
  /**
   * Builds the sheets of a job: natively on the host (it reads the files, no
   * design or sheet bytes cross the bridge), in the engine's Web Worker in the
   * demo. Each sheet waits in `job.folder` under a hidden temporary name;
   * the engine's step texts go to `onStep` as they happen. Rejects with the
   * engine's text (one problem a line) and then leaves nothing behind.
   */
  buildSheet(job: SheetJob, onStep: (text: string) => void): Promise<SheetBuild>;
  /** Gives a built sheet its final name, new-only: "exists:" when the name is taken (the temporary goes either way). */
  commitSheet(temp: string, path: string): Promise<void>;
  /** Removes the temporaries of a creation that did not finish. Never fails. */
  discardSheets(temps: string[]): Promise<void>;
}

declare global {
  var Backend: Backend;
}
