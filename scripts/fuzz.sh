#!/usr/bin/env bash
# Fuzzes every reader of outside bytes: builds the libFuzzer targets of tests/fuzz with clang
# (AddressSanitizer and UndefinedBehaviorSanitizer on), then runs each of them for SECONDS
# (default 30), as many at a time as there are jobs. Each input may take 5 s and each target
# 2 GiB of memory; more is a finding, as is any crash, sanitizer report or leak.
#
# Usage: scripts/fuzz.sh [SECONDS]
#
# Exits non-zero when any target found something; the reproducer is left in
# <build>/findings/<target>/ and the line printed for it replays it. A fixed finding is kept as
# tests/fuzz/regressions/<target>/<what it caught>, which the normal test suite replays.
#
# Environment: NZQ_FUZZ_BUILD_DIR is the build folder (default build/fuzz of the work tree);
# NZQ_JOBS the number of targets run at once and of build jobs (default: the number of cores);
# NZQ_FUZZ_TARGETS a list of target names to run instead of all. Inputs the fuzzer finds
# interesting are kept in <build>/corpus/<target>/, so later runs go on from there; the seed
# corpora in tests/fuzz/seeds/ are never written to.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds="${1:-30}"
build="${NZQ_FUZZ_BUILD_DIR:-$root/build/fuzz}"
jobs="${NZQ_JOBS:-$(nproc)}"
# Older clang releases miscompile parts of the tree (explicit instantiations with constrained
# members); this is the release the targets are built and run with.
clang_version=19

if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: scripts/fuzz.sh [SECONDS]" >&2
  exit 2
fi

# True when the compiler links a program with the fuzzer's driver.
links_fuzzer() {
  local dir
  dir=$(mktemp -d)
  echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$dir/probe.cpp"
  "$1" -fsanitize=fuzzer,address,undefined "$dir/probe.cpp" -o "$dir/probe" >/dev/null 2>&1
  local result=$?
  rm -rf "$dir"
  return $result
}

cxx="clang++-$clang_version"
cc="clang-$clang_version"
# The symbolizer gives the reports of findings their file and line numbers.
symbolizer="llvm-symbolizer-$clang_version"
if ! command -v "$cxx" >/dev/null 2>&1 || ! command -v "$symbolizer" >/dev/null 2>&1 || ! links_fuzzer "$cxx"; then
  packages=("clang-$clang_version" "libclang-rt-$clang_version-dev" "llvm-$clang_version")
  echo "fuzz.sh: installing ${packages[*]}"
  if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null
  if ! links_fuzzer "$cxx"; then
    echo "fuzz.sh: $cxx cannot build fuzz targets" >&2
    exit 1
  fi
fi

start=$(date +%s)
mkdir -p "$build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DNZQ_FUZZ=ON \
  -DNZQ_BUILD_TESTS=OFF -DNZQ_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" -DCMAKE_C_FLAGS_DEBUG="-O1 -gline-tables-only" >/dev/null
# Only the targets and what they link are built. The compiler's chatter goes to the log.
if ! cmake --build "$build" --target fuzz_all -- -j "$jobs" >"$build/build.log" 2>&1; then
  grep -E -A5 'error|FAILED' "$build/build.log" | head -60 >&2
  echo "fuzz.sh: build failed (log: $build/build.log)" >&2
  exit 1
fi
echo "fuzz.sh: targets built in $(($(date +%s) - start)) s"

targets=()
if [ -n "${NZQ_FUZZ_TARGETS:-}" ]; then
  read -r -a targets <<<"$NZQ_FUZZ_TARGETS"
else
  for exe in "$build"/tests/fuzz/fuzz_*; do
    [ -x "$exe" ] && targets+=("${exe##*/fuzz_}")
  done
fi

export ASAN_SYMBOLIZER_PATH="${ASAN_SYMBOLIZER_PATH:-$(command -v "$symbolizer")}"

findings="$build/findings"
logs="$build/logs"
mkdir -p "$findings" "$logs"

# Runs one target; its output goes to its log.
run_target() {
  local name=$1
  local exe="$build/tests/fuzz/fuzz_$name"
  local corpus="$build/corpus/$name"
  local dict="$root/tests/fuzz/dict/$name.dict"
  local options=(-max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -malloc_limit_mb=2048
    -print_final_stats=1 -artifact_prefix="$findings/$name/")
  [ -f "$dict" ] && options+=(-dict="$dict")
  mkdir -p "$corpus" "$findings/$name"
  ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}" \
    LSAN_OPTIONS="suppressions=$root/tests/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}" \
    "$exe" "${options[@]}" "$corpus" "$root/tests/fuzz/seeds/$name" >"$logs/$name.log" 2>&1
}

if [ ! -d "$build/tests/fuzz" ] || [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz.sh: no targets" >&2
  exit 1
fi

echo "fuzz.sh: ${#targets[@]} targets, $seconds s each, $jobs at a time"
declare -A pids
running=0
for name in "${targets[@]}"; do
  if [ ! -x "$build/tests/fuzz/fuzz_$name" ]; then
    echo "fuzz.sh: no target '$name'" >&2
    exit 2
  fi
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$name" &
  pids[$name]=$!
  running=$((running + 1))
done

failed=()
printf '%-14s %12s %10s %8s  %s\n' target executions exec/s corpus result
for name in "${targets[@]}"; do
  result=ok
  wait "${pids[$name]}" || result=FINDING
  log="$logs/$name.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  corpus=$(find "$build/corpus/$name" -type f | wc -l)
  printf '%-14s %12s %10s %8s  %s\n' "$name" "${runs:-?}" "${rate:-?}" "$corpus" "$result"
  [ "$result" = ok ] || failed+=("$name")
done

if [ ${#failed[@]} -gt 0 ]; then
  for name in "${failed[@]}"; do
    echo "--- $name (log: $logs/$name.log)" >&2
    grep -E -m1 -A12 'ERROR: |runtime error|==ERROR|deadly signal|Timeout|out-of-memory' "$logs/$name.log" >&2 || tail -20 "$logs/$name.log" >&2
    for artifact in "$findings/$name"/*; do
      [ -f "$artifact" ] && echo "reproduce: $build/tests/fuzz/fuzz_$name $artifact" >&2
    done
  done
  echo "fuzz.sh: findings in ${failed[*]}" >&2
  exit 1
fi
echo "fuzz.sh: no findings ($(($(date +%s) - start)) s)"
