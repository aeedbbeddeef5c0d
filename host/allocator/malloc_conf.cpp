// The native programs allocate with jemalloc, set up here (jemalloc reads this
// symbol when it starts; no environment setting is involved).
//
// Why: inspecting a folder decodes one design after another on every core, each
// needing a few hundred MB for its samples for a moment. The C library's
// allocator maps such blocks fresh from the system each time and unmaps them
// on free, so every design paid for faulting and zeroing all its pages again —
// most of the processor time on this machine. jemalloc keeps freed blocks for
// reuse for a few seconds (then gives them back), and backs them with huge
// pages, so a folder of designs costs the decoding and little else.
//
// Huge pages for every arena cost memory: a process at rest holds 13 MB
// instead of 7, and a sheet build's peak is ~35 MB higher. Without them (the
// large pixel, file and line buffers still ask for huge pages themselves:
// big_alloc.h, huge_buffer.cpp) a sheet build took 10–15 % more processor
// time, its many medium blocks (compressed pieces, the compressors' state)
// faulting in 4 KiB at a time; so they stay until those blocks ask too.
extern "C" {
// NOLINTNEXTLINE: the name and type jemalloc looks for.
const char* malloc_conf = "thp:always";
}
