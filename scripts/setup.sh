#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages that building and testing Zantroc need, when
# they are missing. Runs as root, or through sudo.
#   sh scripts/setup.sh                  what the build and the tests need
#   sh scripts/setup.sh --desktop-tools  also Xvfb, ImageMagick and xdotool, to run
#                                        the dialog on a virtual display and take
#                                        screenshots of it, and pdftoppm to look at
#                                        the PDF pictures
set -e
PACKAGES="g++ cmake make libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev qt6-base-dev-tools \
libqcustomplot-dev fonts-liberation python3-dev pybind11-dev python3-numpy python3-pytest \
libcli11-dev libtomlplusplus-dev libboost-dev libboost-math-dev dpkg-dev file lintian libopenmpi-dev openmpi-bin time"
# A Slurm cluster of one node for the test of srun's tasks.
PACKAGES="$PACKAGES slurm-wlm munge"
# The notebook of docs/ and its test.
PACKAGES="$PACKAGES python3-nbclient python3-ipykernel python3-matplotlib python3-pandas"
if [ "$1" = "--desktop-tools" ]; then
  PACKAGES="$PACKAGES xvfb xauth imagemagick xdotool poppler-utils"
fi
missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
echo "Installing:$missing"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
