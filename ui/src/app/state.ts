// The interface's one record of state. Feature modules change their own
// fields (named beside each) and then redraw; drawing only reads.
import type { AppPaths } from "../backend/types";
import type { Settings } from "../settings/defaults";
import type { FactsFile } from "./facts";
import type { LoadedThumb } from "./thumbs";

export interface SheetItem {
  customer: string;
  file: string;
  qty: number;
}
export interface SheetRecord {
  items: SheetItem[];
  name: string;
}
export interface DesignEntry {
  file: string;
  size: number;
  modified: number;
}
export type View = "designs" | "sheets";

export interface State {
  paths: AppPaths | null; // start-up
  settings: Settings | null; // start-up, settings dialog, sheet panel, keys
  customers: { name: string; count: number | null }[]; // customers
  filter: string; // customers
  letter: string; // customers
  current: string | null; // customers, designs
  designs: DesignEntry[]; // designs
  meta: Record<string, FactsFile>; // design facts: customer → its facts file as known here
  metaDirty: Record<string, Set<string>>; // design facts: customer → files changed here, unsaved
  thumbs: Map<string, LoadedThumb>; // design facts: design key → loaded thumbnail
  sheet: SheetRecord; // sheet contents
  view: View; // workspace wiring
  building: boolean; // sheet creation
  step: string; // sheet creation
  buildError: string; // sheet creation
  result: unknown; // sheet creation
  announceFill?: boolean; // sheet panel
}

export function emptySheet(): SheetRecord {
  return { items: [], name: "" };
}

export const S: State = {
  paths: null,
  settings: null,
  customers: [],
  filter: "",
  letter: "",
  current: null,
  designs: [],
  meta: {},
  metaDirty: {},
  thumbs: new Map(),
  sheet: emptySheet(),
  view: "designs",
  building: false,
  step: "",
  buildError: "",
  result: null,
};
