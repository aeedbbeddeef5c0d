// The message line: one message at a time, each with its own time.
import { errText } from "./util";

let hideTimer: ReturnType<typeof setTimeout> | undefined;

/** Shows msg; errors stay 7 s, other messages 3.5 s. `ok` draws the success style. */
export function toast(msg: string, isErr = false, ok = false): void {
  const el = typeof document === "undefined" ? null : document.getElementById("toast");
  if (!el) return;
  clearTimeout(hideTimer);
  el.textContent = msg;
  el.className = "toast" + (isErr ? " err" : ok ? " ok" : "");
  el.hidden = false;
  hideTimer = setTimeout(() => (el.hidden = true), isErr ? 7000 : 3500);
}

/** Where every failed action ends: logged, and shown as an error message. */
export function fail(e: unknown): void {
  console.error(e);
  toast(errText(e), true);
}
