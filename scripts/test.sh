#!/usr/bin/env bash
# Everything CI checks, from a clean clone: installs what is missing, then runs the steps below in
# order and stops at the first that fails (non-zero exit). Each step is one function; a new check
# is one more function and one more name in the list of steps at the end. The wall and CPU time
# of every step is printed as it ends and again at the end.
#
# Steps:
#   sanitize  Debug build with AddressSanitizer and UndefinedBehaviorSanitizer; every test.
#   release   Optimised build (-O2) with assertions on; every test. Catches what only the
#             optimiser brings out (aliasing, uninitialised values, timing). Every source file is
#             compiled on its own (NZQ_UNITY_BATCH=0): the batches of the sanitizer build hide a
#             file that does not include what it uses, which then fails to build for anyone who
#             turns the batches off; at -O2 the batches cost more time than they save.
#   desktop   The window layer's demo program and nzqcreator on an X server under a window manager,
#             driven by real input (scripts/desktop-test.sh; screenshots and logs in
#             <debug build>/desktop-test).
#   fuzz      Every reader's fuzz target built with clang and run briefly (scripts/fuzz.sh,
#             NZQ_FUZZ_SECONDS per target, 10 by default; findings in <build root>/fuzz/findings).
#
# Environment: NZQ_TEST_STEPS picks steps ("sanitize release desktop fuzz" by default); NZQ_TEST_BUILD_ROOT
# holds the build folders (default: build/ of the work tree); NZQ_JOBS is the number of parallel
# jobs (default: the number of cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
builds="${NZQ_TEST_BUILD_ROOT:-$root/build}"
jobs="${NZQ_JOBS:-$(nproc)}"

# Configures the build folder with the given CMake arguments, builds everything and runs every
# test registered with CTest (a program's tests as entries of a few dozen, NzqTargets.cmake), then
# names the three longest entries: each is to stay well within its limit.
build_and_test() {
  local dir=$1
  shift
  cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -- -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" | tee ctest.log)
  echo "Longest entries:"
  sed -n 's/^ *[0-9]*\/[0-9]* Test *#[0-9]*: \([^ ]*\) .* \([0-9.]*\) sec$/\2 s \1/p' "$dir/ctest.log" | sort -rn | head -n 3
}

sanitize_dir="${NZQ_TEST_BUILD_DIR:-$builds/debug}"

step_sanitize() {
  # -g1: line tables only, so reports keep file:line at a fraction of the full debug info's
  # compile and link time. Benchmarks are built by the release step, where they mean something.
  ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}" \
  UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
    build_and_test "$sanitize_dir" -DCMAKE_BUILD_TYPE=Debug -DNZQ_SANITIZE=ON \
    -DNZQ_BUILD_BENCH=OFF -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1
}

step_release() {
  # The Release flags without -DNDEBUG: the program's own assertions stay on.
  build_and_test "$builds/release-checked" -DCMAKE_BUILD_TYPE=Release -DNZQ_SANITIZE=OFF -DNZQ_UNITY_BATCH=0 \
    -DCMAKE_C_FLAGS_RELEASE=-O2 -DCMAKE_CXX_FLAGS_RELEASE=-O2
}

step_desktop() {
  "$root/scripts/desktop-test.sh" "$sanitize_dir"
}

step_fuzz() {
  NZQ_FUZZ_BUILD_DIR="$builds/fuzz" NZQ_JOBS="$jobs" "$root/scripts/fuzz.sh" "${NZQ_FUZZ_SECONDS:-10}"
}

"$root/scripts/deps.sh"

read -r -a steps <<<"${NZQ_TEST_STEPS:-sanitize release desktop fuzz}"
summary=()
for step in "${steps[@]}"; do
  if ! declare -F "step_$step" >/dev/null; then
    echo "test.sh: no step '$step'" >&2
    exit 2
  fi
  echo "=== $step"
  start=$(date +%s.%N)
  before=$(awk '{print $14 + $15 + $16 + $17}' /proc/$$/stat)
  "step_$step"
  # CPU time of the step: this shell's and every finished child's, in clock ticks.
  after=$(awk '{print $14 + $15 + $16 + $17}' /proc/$$/stat)
  line=$(awk -v s="$start" -v e="$(date +%s.%N)" -v c=$((after - before)) -v hz="$(getconf CLK_TCK)" -v n="$step" \
    'BEGIN { printf "%s: wall %.0f s, CPU %.0f s", n, e - s, c / hz }')
  echo "=== $line"
  summary+=("$line")
done
printf '=== %s\n' "${summary[@]}"
