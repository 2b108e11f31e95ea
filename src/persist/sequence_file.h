// SPDX-License-Identifier: GPL-3.0-or-later
// A `.sequenza` file read whole and checked, for the window's load and for veltrano-cli:
// every refusal is one Italian line, the same in both.
#pragma once

#include <cstdint>
#include <string>

#include "persist/sequence_text.h"

namespace veltrano {

// A file past this is no sequence a person wrote: 10 000 lines of the longest formulas.
inline constexpr std::uint64_t kMaxSequenceFileBytes = 64ULL << 20;

// Whether the path names a sequence: its name ends in ".sequenza", in any case.
bool isSequencePath(const std::string& path);

// The checked sequence, named after the file; when the file cannot be read, or is too long,
// not ok with the reason in the message. Never throws.
SequenceCheck readSequenceFile(const std::string& path);

}  // namespace veltrano
