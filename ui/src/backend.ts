// The second script of the page: the storage bridge, Backend. Its variant is
// chosen once, here, before the app runs: with the desktop shell's bridge
// object the host-backed one, anywhere else the in-memory demo.
import { hostBackend } from "./backend/host";
import { memoryBackend } from "./backend/memory";
import { hostPresent } from "./backend/shell";

globalThis.Backend = hostPresent() ? hostBackend(globalThis.korvuHost!) : memoryBackend();
export {};
