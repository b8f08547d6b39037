#!/usr/bin/env bash
# Regenerates the seed corpora under tests/fuzz/seeds/ with the program's own writers
# (fuzz_seed_writer). Usage: tests/fuzz/make-seeds.sh [BUILD FOLDER]; the build folder is
# configured when it holds no build yet (default: build/fuzz-seeds of the work tree).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="${1:-$root/build/fuzz-seeds}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNZQ_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" --target fuzz_seed_writer -- -j "${NZQ_JOBS:-$(nproc)}"
"$build/tests/fuzz/fuzz_seed_writer" "$root/tests/fuzz/seeds"
du -sh "$root/tests/fuzz/seeds"
