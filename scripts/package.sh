#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds Veltrano (Release), runs every test (the package test
# aside: the package itself is made right after) and makes the Debian
# package build/veltrano_<version>_<arch>.deb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
(cd build && ctest --output-on-failure -j "$(nproc)" -LE package)
cd build
cpack -G DEB
ls -l veltrano_*.deb
