#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/check_layers.sh on a small tree of known faults
# (tests/data/layer_check): each include that breaks the order is reported by
# file and line, the allowed ones are not, and the check fails. Then the
# repository itself, which must pass.
#   sh tests/scripts/test_check_layers.sh SOURCE_DIR
set -u
source_dir=$1
check=$source_dir/scripts/check_layers.sh
out=$(sh "$check" "$source_dir/tests/data/layer_check" 2>&1)
rc=$?
failed=0
fail() {
  echo "FAILED: $1" >&2
  failed=1
}
[ "$rc" = 1 ] || fail "the faulty tree: exit status $rc, not 1"
# Each fault, by the rule it breaks: a higher layer, a sibling, another
# program, frame/ from a program that uses none, a path that climbs out, Qt,
# CLI11 and MPI outside their folders; the search's layer, which sits on
# study/ beside uq/ and under frame/.
for fault in \
  'scan/table.h:2: includes "frame/command_line.h"' \
  'map/plot.cpp:2: includes "study/axes.h"' \
  'cli/main.cpp:1: includes "sweep/study_file.h"' \
  'python/module.cpp:2: includes "frame/command_line.h"' \
  'app/form.cpp:2: includes "frame/progress_bar.h"' \
  'io/climb.cpp:1: includes "../scan/table.h"' \
  'engine/pool.cpp:2: includes <QThread>' \
  'scan/table.cpp:2: includes <CLI/CLI.hpp>' \
  'sweep/main.cpp:2: includes <mpi.h>' \
  'search/lattice.cpp:2: includes "uq/sobol.h"' \
  'search/lattice.cpp:3: includes "frame/command_line.h"'; do
  printf '%s\n' "$out" | grep -qF "$fault:" || fail "not reported: $fault"
done
# Nothing else: the tree's other includes go downward (or are its own).
count=$(printf '%s\n' "$out" | grep -c ': includes ')
[ "$count" = 11 ] || fail "$count includes reported, not the 11 faults:
$out"
sh "$check" "$source_dir" || fail "the repository breaks the layers' order"
exit "$failed"
