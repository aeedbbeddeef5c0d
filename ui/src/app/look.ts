// Theme and checkerboard: two attributes on the root element, and the texts
// of the two header buttons that switch them.
import { defaultSettings } from "../settings/defaults";
import { renderSheet } from "./panels";
import { S } from "./state";
import { saveSettings } from "./store";
import { fail } from "./toast";

// Before settings are loaded (or when loading failed) the toggles still work
// on this copy; there is nowhere to save it then.
const unsaved = defaultSettings();
const look = () => S.settings ?? unsaved;

export function applyLook(): void {
  const s = look();
  const root = document.documentElement;
  const light = s.theme === "light";
  root.dataset.theme = light ? "light" : "dark";
  root.dataset.checker = s.checker === "light" ? "light" : "dark";
  const theme = document.getElementById("themeBtn");
  if (theme) theme.textContent = light ? "☾ Dark" : "☀ Light";
  const checker = document.getElementById("checkerBtn");
  if (checker) checker.textContent = "▦ Checker: " + (s.checker === "light" ? "Light" : "Dark");
}

export function toggleTheme(): void {
  const s = look();
  s.theme = s.theme === "light" ? "dark" : "light";
  applyLook();
  saveSettings().catch(fail);
}

export function toggleChecker(): void {
  const s = look();
  s.checker = s.checker === "light" ? "dark" : "light";
  applyLook();
  saveSettings().catch(fail);
  renderSheet();
}
