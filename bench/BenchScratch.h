#pragma once
// The one folder a benchmark program writes in, and that goes when the program ends, however it
// ends.
//
// The first call makes a fresh <TMPDIR or /tmp>/nzq-bench-<pid>-<six random characters> that only
// the program may enter (an existing name is never taken) and points the program's temporary
// folders into it (TMPDIR, TMP), and its settings and local data as well (NZQ_REGISTRY_DIR,
// XDG_DATA_HOME): temporary folders made from then on, the flows' work files, the fog cache and
// the registry all lie inside. The folder is removed at a normal exit, and otherwise by a small
// watcher process that waits for the program's end (a kill, a crash, Ctrl+C) and removes it
// then. A benchmark that writes calls this before it makes any file, and removes what it no
// longer needs as it goes, so that a run does not hold more of the disk than it must.
//
// Call it from the benchmark's own thread; it is made once.

#include <filesystem>

const std::filesystem::path& bench_scratch_folder();
