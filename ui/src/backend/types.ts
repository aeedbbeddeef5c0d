// The storage bridge's contract, shared by its two variants and the app.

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
  // The two heavy operations (design inspection and the sheet build) join
  // here as `inspectDesign` and `buildSheet`: natively on the host, in the
  // engine's Web Worker in the demo. Optional until they exist.
  inspectDesign?: (...args: never[]) => Promise<unknown>;
  buildSheet?: (...args: never[]) => Promise<unknown>;
}

declare global {
  var Backend: Backend;
}
