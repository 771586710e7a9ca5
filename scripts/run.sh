#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds, and runs the default Calculation headless.
set -e
cd "$(dirname "$0")/.."
sh scripts/setup.sh >&2
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" >&2
exec ./build/cli/zantroc-cli "$@"
