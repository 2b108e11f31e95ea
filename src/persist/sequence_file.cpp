// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a `.sequenza` file: the same refusals as any file named from outside, then
// checkSequence on its text.
#include "persist/sequence_file.h"

#include <filesystem>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "base/file_name.h"
#include "fileio/whole_file.h"

namespace veltrano {

namespace {

SequenceCheck refused(std::string message) {
    SequenceCheck c;
    c.message = std::move(message);
    return c;
}

}  // namespace

bool isSequencePath(const std::string& path) { return hasExtension(path, ".sequenza"); }

SequenceCheck readSequenceFile(const std::string& path) {
    // Asked first so that a missing file or a pipe is named as such, not as a failed read.
    const FileStart start = readFileStart(path, 0);
    if (start.access != FileAccess::Readable) return refused(fileAccessMessage(start.access, path));
    std::vector<std::uint8_t> bytes;
    try {
        if (!readWholeFile(path, bytes, kMaxSequenceFileBytes)) {
            std::error_code failed;
            if (std::filesystem::file_size(path, failed) > kMaxSequenceFileBytes && !failed) {
                return refused("Sequenza troppo grande (oltre 64 MB): " + path);
            }
            return refused(fileAccessMessage(FileAccess::Unreadable, path));
        }
    } catch (const std::bad_alloc&) {
        return refused(kSequenceOutOfMemoryMessage);
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return checkSequence(text, std::filesystem::path(path).filename().string());
}

}  // namespace veltrano
