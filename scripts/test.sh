#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, checks the layers' order, builds, and runs every test.
#   sh scripts/test.sh          the build in build/ and all its tests
#   sh scripts/test.sh --all    also what CI checks (.ci/run), each in its own
#                               folder: the build without Qt (build-nogui/), the
#                               build without Python (build-nopython/), the tests
#                               under AddressSanitizer and UndefinedBehaviorSanitizer
#                               (build-asan/), the concurrency tests under
#                               ThreadSanitizer (build-tsan/); the product's tests
#                               (label "product") in build/ only
# JOBS=N runs N build and test jobs at once (default: the cores it may use).
set -e
cd "$(dirname "$0")/.."
case "$*" in
  "") all=no ;;
  --all) all=yes ;;
  *) echo "usage: sh scripts/test.sh [--all]" >&2; exit 2 ;;
esac
jobs=${JOBS:-$(nproc)}
sh scripts/setup.sh
sh scripts/check_layers.sh
export QT_QPA_PLATFORM=offscreen
started=$(date +%s)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs")
[ "$all" = yes ] || exit 0
echo "== build: passed in $(($(date +%s) - started)) s"

# The sanitizers write their reports into the build folder's
# sanitizer-reports/ (one file a process, even for a program a test starts
# and whose failure it expects), halt at the first, and fail the step.
sanitize() {
  reports=$PWD/$1/sanitizer-reports
  rm -rf "$reports"
  mkdir -p "$reports"
  supp=$PWD/scripts/sanitizers
  export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:fast_unwind_on_malloc=0:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:log_path='$reports/asan'"
  export LSAN_OPTIONS="suppressions='$supp/lsan.supp':print_suppressions=0"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path='$reports/ubsan'"
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions='$supp/tsan.supp':log_path='$reports/tsan'"
}

# check FOLDER TARGET CTEST-ARGS CMAKE-OPTIONS...: configures and builds
# TARGET in FOLDER, then runs ctest there. The build's and the tests' output go
# to FOLDER/build.log and FOLDER/test.log: shown whole when the step fails, the
# test summary otherwise.
check() {
  folder=$1 target=$2 tests=$3
  shift 3
  step_started=$(date +%s)
  echo "== $folder: $*"
  cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=Release -DZANTROC_BUILD_BENCH=OFF "$@" >/dev/null
  if ! cmake --build "$folder" -j"$jobs" --target "$target" >"$folder/build.log" 2>&1; then
    cat "$folder/build.log"
    echo "== $folder: the build failed" >&2
    exit 1
  fi
  # Word splitting of $tests is meant: it holds ctest's options.
  # shellcheck disable=SC2086
  if (cd "$folder" && ctest --output-on-failure -j"$jobs" $tests) >"$folder/test.log" 2>&1; then
    passed=yes
  else
    passed=no
  fi
  reports=$(find "$folder" -path "*/sanitizer-reports/*" -type f 2>/dev/null | sort)
  if [ "$passed" = no ] || [ -n "$reports" ]; then
    cat "$folder/test.log"
    for f in $reports; do
      echo "== $f"
      cat "$f"
    done
    [ -n "$reports" ] && echo "== $folder: the sanitizers reported (above)" >&2
    echo "== $folder: tests failed" >&2
    exit 1
  fi
  sed -n '/tests passed/,$p' "$folder/test.log"
  echo "== $folder: passed in $(($(date +%s) - step_started)) s"
}

# The checks of the whole product (its package, the Slurm cluster, the
# documentation's commands, the notebook: ctest's label "product") ran in the
# plain build above; the other builds run every other test.
check build-nogui all "-LE product" -DZANTROC_BUILD_GUI=OFF
check build-nopython all "-LE product" -DZANTROC_BUILD_PYTHON=OFF
(sanitize build-asan && check build-asan all "-LE product" -DZANTROC_SANITIZE=address,undefined)
(sanitize build-tsan && check build-tsan zantroc_concurrency_tests "-L concurrency" \
  -DZANTROC_SANITIZE=thread -DZANTROC_BUILD_GUI=OFF -DZANTROC_BUILD_PYTHON=OFF)
echo "== every build passed in $(($(date +%s) - started)) s"
