// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a `.sequenza` file for veltrano-cli: the same refusals as a file the window
// cannot open, then checkSequence on its text.
#include "cli/sequence_file.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "fileio/whole_file.h"

namespace veltrano {

namespace {

// The window's bound: comments and blank lines are unbounded, but a file past this is no
// sequence a person wrote.
constexpr std::uint64_t kSequenceFileBytes = 64ULL << 20;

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
        if (!readWholeFile(path, bytes, kSequenceFileBytes)) {
            std::error_code failed;
            if (std::filesystem::file_size(path, failed) > kSequenceFileBytes && !failed) {
                return refused("Sequenza troppo grande (oltre 64 MB): " + path);
            }
            return refused(unreadableMessage(FileAccess::Unreadable, path));
        }
    } catch (const std::bad_alloc&) {
        return refused("Memoria insufficiente: operazione annullata.");
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return checkSequence(text, std::filesystem::path(path).filename().string());
}

}  // namespace veltrano
