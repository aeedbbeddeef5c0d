// The native programs allocate with jemalloc, set up here (jemalloc reads this
// symbol when it starts; no environment setting is involved).
//
// Why jemalloc: inspecting a folder decodes one design after another on every
// core, each needing a few hundred MB of samples for a moment. The C library's
// allocator maps such blocks fresh from the system each time and unmaps them
// on free, so every design paid for faulting and zeroing all its pages again —
// most of the processor time on this machine. jemalloc keeps freed blocks for
// reuse for a few seconds (then gives them back), so a folder of designs costs
// the decoding and little else.
//
// Huge pages only where they pay: the large pixel and row buffers ask for them
// themselves (big_alloc.h, huge_buffer.cpp), one fault per 2 MiB. Backing every
// jemalloc arena with them ("thp:always") doubled the memory of a process at
// rest (13 MB against 7) and bought nothing measurable: the small blocks it
// adds are not where the page faults are.
extern "C" {
// NOLINTNEXTLINE: the name and type jemalloc looks for.
const char* malloc_conf = "thp:default";
}
