#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds and starts Veltrano.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
if [ -x build/src/app/veltrano ]; then
  exec build/src/app/veltrano "$@"
fi
exec build/src/cli/veltrano-cli "$@"
