// The records DureRizeve takes and returns, as plain objects. Geometry is in
// sheet pixels at 300 DPI; byte arrays are Uint8Arrays (16-bit samples a
// Uint16Array).
import type { SettingsRecord } from "../settings/migrate";

export interface DecodedImage {
  w: number;
  h: number;
  depth: 8 | 16;
  px: Uint8Array | Uint16Array;
  dpi: number | null;
  icc: Uint8Array | null;
  srgb: boolean;
  color: boolean;
}
export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}
export interface AlphaStats {
  visible: number;
  semi: number;
  soft: number;
  softPct: number;
  haloRisk: boolean;
}
export interface PackResult {
  height: number;
  place: { x: number; y: number; turned: boolean }[];
  free: Rect[];
}
export type Mode = "tight" | "rows" | "bands" | "upright";
export interface LayoutPiece {
  w: number;
  h: number;
  customer?: string;
}
export interface Placement extends Rect {
  i: number;
  turned: boolean;
  customer: string;
}
export interface Band {
  name: string;
  y: number;
  h: number;
  customer: string;
}
export interface FreeRect extends Rect {
  owned?: true;
  customer?: string;
  clip?: Rect;
}
export interface Region extends Rect {
  owned?: boolean;
  customer?: string;
  placed: Placement[];
}
export interface Layout {
  placed: Placement[];
  height: number;
  cuts: number[];
  bands: Band[];
  regions: Region[];
  free: FreeRect[];
  packFree: Rect[];
}
export interface FillerSize {
  id: string;
  w: number;
  h: number;
  customer?: string;
  shop?: boolean;
}
export interface FillerSpot extends Rect {
  id: string;
  turned: boolean;
}
export interface ArrangedSheet {
  placed: Placement[];
  fillers: FillerSpot[];
  height: number;
  cuts: number[];
  bands: Band[];
}
export interface ProfileSummary {
  kind: "none" | "srgb" | "icc";
  space: string;
  name: string;
  srgbLike: boolean;
  key: string;
}
export interface ProfileSource {
  color: boolean;
  // The iCCP chunk data; a plain array of byte values (as kept in JSON) is taken too.
  icc: Uint8Array | number[] | null;
  srgb: boolean;
}

// The three fields a profile is read from, icc as bytes: nothing else of a
// decoded image (its samples) needs to travel.
export function profileSource(s: ProfileSource): ProfileSource {
  return { color: s.color, icc: Array.isArray(s.icc) ? Uint8Array.from(s.icc) : s.icc, srgb: s.srgb };
}
// A design's facts as engine.wasm's inspect computes them from the file bytes
// (no thumbnail: the page draws that). Only `error` when the file is not a
// PNG; trim only when exact; halo and softPct after a full decode found art.
export interface DesignInspection {
  w?: number;
  h?: number;
  dpi?: number | null;
  depth?: number;
  profile?: ProfileSummary;
  trim?: Rect | null;
  halo?: boolean;
  softPct?: number;
  exact?: true;
  error?: string;
}
export interface FilmInput {
  widthIn?: number;
  packedIn?: number;
  paddedIn?: number;
  mainSqIn?: number;
  fillerSqIn?: number;
  rate?: number;
}
export interface FilmStats {
  cost: number;
  saved: number;
  util: number;
  utilMains: number;
  packedIn: number;
  paddedIn: number;
}
export interface DesignInput {
  itemNumber: string;
  name?: string;
  bytes: Uint8Array | null;
  qty?: number;
  dpi?: number;
  customer?: string;
}
export interface FillerInput {
  id: string;
  name?: string;
  bytes?: Uint8Array | null;
  dpi?: number;
  customer?: string;
  shop?: boolean;
}
export interface BuildOptions {
  widthIn?: number;
  edgeIn?: number;
  gapIn?: number;
  trim?: boolean;
  layout?: Mode;
  turn?: boolean;
  minDpi?: number;
  maxLengthIn?: number | null;
  padToLength?: boolean;
  stripDust?: boolean;
  faint?: number;
  fillGaps?: boolean;
  fillers?: FillerInput[];
  fillerMax?: number;
  drawCuts?: boolean;
  drawLabels?: boolean;
  onStep?: (text: string) => void;
  dropBytes?: boolean;
}
export interface SheetPiece extends Rect {
  itemNumber: string;
  turned: boolean;
  filler: boolean;
}
export interface WrittenSheet {
  blob: Uint8Array;
  widthIn: number;
  lengthIn: number;
  widthPx: number;
  heightPx: number;
  pieces: SheetPiece[];
  fillerCount: number;
}
export interface BuildResult {
  dpi: number;
  depth: 8 | 16;
  sheets: WrittenSheet[];
  warnings: string[];
  dustCleared: number;
  sources: Record<string, unknown>;
  designs: { itemNumber: string; w: number; h: number; dpi: number; scale: number; qty: number }[];
}

export interface DureRizeveApi {
  decode(bytes: Uint8Array, name: string): Promise<DecodedImage>;
  inspect(bytes: Uint8Array, name: string): Promise<DesignInspection>;
  stream(direction: string, format: string, bytes: Uint8Array): Uint8Array;
  trimBox(image: DecodedImage, faint?: number): Rect | null;
  stripDust(image: DecodedImage, faint?: number): number;
  alphaStats(image: DecodedImage): AlphaStats;
  readonly FAINT: number;
  readonly HALO_PCT: number;
  pack(sizes: ([number, number] | { w: number; h: number })[], width: number, gap: number, turn: boolean): PackResult | null;
  arrange(
    pieces: LayoutPiece[],
    width: number,
    gap: number,
    mode: Mode,
    limit: number,
    fillers: FillerSize[],
    fillerTurn: boolean,
    fillerMax?: number,
  ): ArrangedSheet[] | null;
  layout(pieces: LayoutPiece[], width: number, gap: number, mode: string): Layout | null;
  layoutRows(pieces: LayoutPiece[], width: number, gap: number, sort: boolean): Layout;
  exportDpi(): number;
  profile(source: ProfileSource): Promise<ProfileSummary>;
  profileProblems(entries: ([string, ProfileSummary | null | undefined] | { name: string; profile?: ProfileSummary | null })[]): string[];
  dpiProblem(name: string, dpi: number | null | undefined, widthPx: number, minDpi?: number): string;
  mixProblem(name: string, dpi: number, sheetDpi: number): string;
  build(designs: DesignInput[], options?: BuildOptions): Promise<BuildResult>;
  chunk(type: string, data: Uint8Array): [Uint8Array, Uint8Array, Uint8Array];
  foldLabel(text: string | null | undefined): string;
  labelPx(dpi?: number): number;
  filmStats(input: FilmInput): FilmStats;
  savingsCaption(count: number, sqIn?: number): string;
  fillGaps(
    free: FreeRect[],
    fillers: FillerSize[],
    turn: boolean,
    maxY: number,
    gap: number,
    options?: { max?: number; width?: number },
  ): FillerSpot[];
  freeAround(width: number, height: number, placed: Rect[], gap: number): FreeRect[];
  fillerBandHint(mode: string, fillGaps: boolean, fillers: { customer?: string; shop?: boolean }[], customers: string[]): string;
  migrateSettings(saved: unknown): SettingsRecord;
  defaultFillGaps(saved: unknown): boolean;
  // The PNG CRC-32 of a byte array (used by the foundation's own checks).
  crc(bytes: Uint8Array): number;
}
