// SPDX-License-Identifier: GPL-3.0-or-later
// A `.sequenza` file named on the command line, read whole and checked, for render
// --sequence and inspect; every refusal is one Italian line, as the window shows it.
#pragma once

#include <string>

#include "generator/sequence.h"

namespace veltrano {

// Whether the path names a sequence: it ends in ".sequenza", in any case.
bool isSequencePath(const std::string& path);

// The checked sequence, named after the file; when the file cannot be read, or is too long,
// not ok with the reason in the message.
SequenceCheck readSequenceFile(const std::string& path);

// veltrano-cli inspect FILE.sequenza: its lines as the player hears them and its length;
// the exit code.
int inspectSequence(const std::string& path, bool asJson);

}  // namespace veltrano
