// The spine's handlers and the layout mode switch. Handlers of features that
// are not built yet say so in the message line instead of doing nothing.
import type { LayoutMode } from "../settings/defaults";
import { askCancel, askOk, closeModal, confirmOk } from "./dialogs";
import { modeTurns } from "./layouts";
import { toggleChecker, toggleTheme } from "./look";
import { renderDesigns } from "./designs";
import type { Handler, Handlers } from "./handlers";
import { renderSheet } from "./panels";
import { S, type View } from "./state";
import { saveSettings, saveSheetSoon } from "./store";
import { fail, toast } from "./toast";
import { setView } from "./views";

/** The layout mode buttons and the keys 1 to 4. */
export function setLayoutMode(mode: LayoutMode): void {
  const s = S.settings;
  if (!s) return;
  s.layoutMode = mode;
  s.turn = modeTurns(mode);
  saveSettings().catch(fail);
  renderSheet();
  if (S.current) renderDesigns();
}

const later =
  (what: string): Handler =>
  () =>
    toast(`${what} isn't available in this build yet.`);

/**
 * The spine's own handlers (views, dialogs, look, layout keys) and the
 * placeholders of features still to come. Customers and designs bring their
 * own tables (customers.ts, designs.ts); wire.ts merges them all.
 */
export const spineHandlers: Handlers = {
  click: {
    view: (el) => setView(el.dataset.view as View),
    closeModal: () => closeModal(),
    askCancel: () => askCancel(),
    confirmOk: () => confirmOk(),
    createSheet: later("Creating order sheets"),
    clearAfter: later("Clearing made copies"),
    toggleTheme: () => toggleTheme(),
    toggleChecker: () => toggleChecker(),
    toggleFill: later("Gap filling"),
    layoutMode: (el) => setLayoutMode(el.dataset.mode as LayoutMode),
  },
  change: {
    lengthPick: later("Sheet lengths"),
    optTrim: later("Trimming"),
    filmCost: later("Film cost"),
    fillerMax: later("Max fillers"),
  },
  input: {
    sheetName(el) {
      S.sheet.name = (el as HTMLInputElement).value;
      saveSheetSoon();
    },
  },
  submit: {
    askOk: () => askOk(),
  },
};
