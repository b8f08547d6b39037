#!/usr/bin/env bash
# Installs what is missing, builds the Release configuration and starts nzqcreator
# with the arguments given.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/release"

"$root/scripts/deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DNZQ_BUILD_TESTS=OFF -DNZQ_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target nzqcreator

exec "$build/app/nzqcreator" "$@"
