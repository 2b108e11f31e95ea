// SPDX-License-Identifier: GPL-3.0-or-later
// A render's temporary file removed when veltrano-cli is interrupted (SIGINT, SIGTERM,
// SIGHUP): the handler unlinks it, then the signal ends the process as it would have.
#pragma once

#include "fileio/atomic_write.h"

namespace veltrano {

// Installs the handlers (a signal ignored when the program started stays ignored) and
// returns the watch to hand to the atomic writer. Call it from one thread only.
const TemporaryFileWatch& removeTemporaryFileOnSignal();

}  // namespace veltrano
