// The spine's handlers (views, dialogs, look, the sheet name) and the layout
// mode switch. Every feature brings its own table; wire.ts merges them all.
import type { LayoutMode } from "../settings/defaults";
import { askCancel, askOk, closeModal, confirmOk } from "./dialogs";
import { modeTurns } from "./layouts";
import { toggleChecker, toggleTheme } from "./look";
import { renderDesigns } from "./designs";
import type { Handlers } from "./handlers";
import { renderSheet } from "./panels";
import { S, type View } from "./state";
import { saveSettings, saveSheetSoon } from "./store";
import { fail } from "./toast";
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

/** The spine's own handlers: views, dialogs, look and layout keys. */
export const spineHandlers: Handlers = {
  click: {
    view: (el) => setView(el.dataset.view as View),
    closeModal: () => closeModal(),
    askCancel: () => askCancel(),
    confirmOk: () => confirmOk(),
    toggleTheme: () => toggleTheme(),
    toggleChecker: () => toggleChecker(),
    layoutMode: (el) => setLayoutMode(el.dataset.mode as LayoutMode),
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
