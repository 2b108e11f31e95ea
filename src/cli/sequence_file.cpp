// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a `.sequenza` file for veltrano-cli: the same refusals as a file the window
// cannot open, then checkSequence on its text.
#include "cli/sequence_file.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "fileio/whole_file.h"

namespace veltrano {

namespace {

std::string unreadableMessage(FileAccess access, const std::string& path) {
    switch (access) {
        case FileAccess::Missing:
            return "File non trovato: " + path;
        case FileAccess::Folder:
            return "È una cartella, non un file: " + path;
        case FileAccess::NotRegular:
            return "Non è un file ordinario: " + path;
        case FileAccess::Denied:
            return "File non leggibile (permesso negato): " + path;
        case FileAccess::Readable:
        case FileAccess::Unreadable:
            break;
    }
    return "File non leggibile: " + path;
}

SequenceCheck refused(std::string message) {
    SequenceCheck c;
    c.message = std::move(message);
    return c;
}

}  // namespace

bool isSequencePath(const std::string& path) {
    constexpr std::string_view extension = ".sequenza";
    const std::string name = std::filesystem::path(path).filename().string();
    if (name.size() <= extension.size()) return false;
    return std::equal(extension.rbegin(), extension.rend(), name.rbegin(),
                      [](char e, char c) { return e == std::tolower(static_cast<unsigned char>(c)); });
}

SequenceCheck readSequenceFile(const std::string& path) {
    // Asked first so that a missing file or a pipe is named as such, not as a failed read.
    const FileStart start = readFileStart(path, 0);
    if (start.access != FileAccess::Readable) return refused(unreadableMessage(start.access, path));
    std::vector<std::uint8_t> bytes;
    try {
        if (!readWholeFile(path, bytes, kMaxSequenceFileBytes)) {
            std::error_code failed;
            if (std::filesystem::file_size(path, failed) > kMaxSequenceFileBytes && !failed) {
                return refused("File troppo grande per una sequenza (oltre 64 MiB): " + path);
            }
            return refused(unreadableMessage(FileAccess::Unreadable, path));
        }
    } catch (const std::bad_alloc&) {
        return refused("Memoria insufficiente: operazione annullata.");
    }
    const std::string text(bytes.begin(), bytes.end());
    return checkSequence(text, std::filesystem::path(path).filename().string());
}

}  // namespace veltrano
