// SPDX-License-Identifier: GPL-3.0-or-later
// Whole-file reads of files that come from outside (a .onto file, say): a named pipe or a
// device is refused before anything is read, and a file longer than its bound is never read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace veltrano {

// Reads the whole file at `path`; false, before reading a byte, if it is not a regular
// file (a named pipe is never waited on) or is longer than `maxBytes`, and false if it
// cannot be opened or read. Throws std::bad_alloc when the bytes do not fit in memory.
bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::uint64_t maxBytes);

}  // namespace veltrano
