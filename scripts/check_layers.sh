#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that the layers depend only downward: a file of a layer includes
# headers of its own folder and of the layers below it, never of a layer above
# it, of a sibling, or of a program; a program includes no other program's
# folder; Qt, CLI11 and MPI stay in the folders that own them.
#   sh scripts/check_layers.sh [ROOT]   the source tree at ROOT (default: this
#                                       repository); exits 1 after listing
#                                       every include that breaks the order
#
# The order, each folder with what it may include besides itself:
#   model/    the numerics and physics
#   engine/   model                          (many points at once)
#   io/       model                          (console, files, descriptors)
#   scan/     engine io model                (settings table, grid, loop, report)
#   map/      scan engine io model           (the plots, Qt)
#   study/    scan engine io model           (many Calculations, the ranks)
#   uq/       study scan engine io model     (the statistics of an uncertain design)
#   search/   study scan engine io model     (the search for the best point)
#   frame/    search map uq study scan engine io model (the headless programs' frame)
#   programs: cli/ sweep/ optimize/ uncertainty/ use frame/ and everything below it;
#             app/ and python/ use everything below frame/.
set -u
root=${1:-$(dirname "$0")/..}
cd "$root" || exit 2

below_frame="search map uq study scan engine io model"
allowed() {
  case $1 in
    model) echo "" ;;
    engine | io) echo "model" ;;
    scan) echo "engine io model" ;;
    map | study) echo "scan engine io model" ;;
    uq | search) echo "study scan engine io model" ;;
    frame) echo "$below_frame" ;;
    cli | sweep | optimize | uncertainty) echo "frame $below_frame" ;;
    app | python) echo "$below_frame" ;;
  esac
}
# The system headers that belong to some folders only: a pattern of the
# included name, and the folders that may include it.
owned_headers="
Q[A-Za-z]*|qcustomplot.h:map app
CLI/*:frame cli sweep optimize uncertainty
mpi.h:study
pybind11/*:python
"
folders="model engine io scan map study uq search frame app cli sweep optimize uncertainty python"

status=0
report() {
  echo "$1" >&2
  status=1
}

for folder in $folders; do
  [ -d "$folder" ] || continue
  may="$folder $(allowed "$folder")"
  for file in $(find "$folder" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.h.in' \) | sort); do
    # Each include as LINE:KIND:NAME, KIND '"' or '<'.
    grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' "$file" |
      sed 's/^\([0-9]*\):[[:space:]]*#[[:space:]]*include[[:space:]]*\(["<]\)\([^">]*\).*/\1:\2:\3/' >"${TMPDIR:-/tmp}/check_layers.$$"
    while IFS=: read -r line kind name; do
      if [ "$kind" = '"' ]; then
        # A header of another folder, reached as "folder/name.h" (a path
        # that climbs out with ../ is named by the folder it lands in).
        target=${name#../}
        while [ "$target" != "${target#../}" ]; do target=${target#../}; done
        top=${target%%/*}
        [ "$top" = "$target" ] && continue  # no folder: a file beside it
        case " $folders " in *" $top "*) ;; *) continue ;; esac
        case " $may " in
          *" $top "*) ;;
          *) report "$file:$line: includes \"$name\": $folder/ may include only $(echo "$may" | sed 's/\([a-z]*\)/\1\//g; s/ /, /g')" ;;
        esac
      else
        echo "$owned_headers" | while IFS=: read -r pattern owners; do
          [ -n "$pattern" ] || continue
          matched=no
          old_ifs=$IFS
          IFS='|'
          for p in $pattern; do
            # shellcheck disable=SC2254
            case $name in $p) matched=yes ;; esac
          done
          IFS=$old_ifs
          [ "$matched" = yes ] || continue
          case " $owners " in
            *" $folder "*) ;;
            *) echo "$file:$line: includes <$name>: only $(echo "$owners" | sed 's/\([a-z]*\)/\1\//g; s/ /, /g') may" ;;
          esac
        done >"${TMPDIR:-/tmp}/check_layers_owned.$$"
        if [ -s "${TMPDIR:-/tmp}/check_layers_owned.$$" ]; then
          report "$(cat "${TMPDIR:-/tmp}/check_layers_owned.$$")"
        fi
      fi
    done <"${TMPDIR:-/tmp}/check_layers.$$"
  done
done
rm -f "${TMPDIR:-/tmp}/check_layers.$$" "${TMPDIR:-/tmp}/check_layers_owned.$$"
[ "$status" = 0 ] && echo "check_layers: every include goes downward"
exit "$status"
