// Switching between the designs screen and the order sheets history.
import { renderHistory } from "./panels";
import { S, type View } from "./state";
import { fail } from "./toast";

export function setView(v: View): void {
  S.view = v;
  for (const tab of document.querySelectorAll<HTMLElement>(".tabs .tab")) {
    const on = tab.dataset.view === v;
    tab.classList.toggle("on", on);
    tab.setAttribute("aria-selected", String(on));
  }
  (document.getElementById("designsView") as HTMLElement).hidden = v !== "designs";
  (document.getElementById("sheetsView") as HTMLElement).hidden = v !== "sheets";
  if (v === "sheets") renderHistory().catch(fail);
}
