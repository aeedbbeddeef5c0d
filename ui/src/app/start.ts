// Start-up: look, wiring, settings, library folders, then the columns.
import { applyLook } from "./look";
import { loadCustomers } from "./customers";
import { renderDesigns, renderDesignsHead } from "./designs";
import { renderSheet, renderSizeChip } from "./panels";
import { loadSettings } from "./store";
import { fail, toast } from "./toast";
import { customersDir, ordersDir } from "./util";
import { wire } from "./wire";

export async function start(): Promise<void> {
  applyLook();
  wire();
  try {
    await loadSettings();
    applyLook();
    renderSizeChip();
    const B = globalThis.Backend;
    await B.makeDir(customersDir());
    await B.makeDir(ordersDir());
    renderDesignsHead();
    renderDesigns();
    await loadCustomers();
    renderSheet();
    if (!B.real) toast("Demo mode (in a browser): files live in memory only.");
  } catch (e) {
    // The wiring stays, so Settings can still choose another library.
    fail(e);
  }
}
