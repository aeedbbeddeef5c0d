// The desktop shell's bridge object and its events. The host injects
// `korvuHost` before any page script runs and calls one function of the page,
// `__korvuHostEvent(kind, detail)`, for drags, drops and window events.

export interface KorvuHost {
  invoke(command: string, args?: object): Promise<unknown>;
  invokeRaw(command: string, body: Uint8Array, headers: Record<string, string>): Promise<unknown>;
}

declare global {
  var korvuHost: KorvuHost | undefined;
  var __korvuHostEvent: ((kind: string, detail: unknown) => void) | undefined;
}

type Listener = (detail: unknown) => void;
const listeners = new Map<string, Listener[]>();

/** Subscribes to one kind of host event for the life of the page. */
export function onHostEvent(kind: string, fn: Listener): void {
  listeners.set(kind, [...(listeners.get(kind) ?? []), fn]);
}

/** The dispatcher the host calls; one listener's failure does not stop the others. */
export function dispatchHostEvent(kind: string, detail: unknown): void {
  for (const fn of listeners.get(kind) ?? []) {
    try {
      fn(detail);
    } catch (e) {
      console.error(e);
    }
  }
}

export const hostPresent = (): boolean => typeof globalThis.korvuHost?.invoke === "function";
