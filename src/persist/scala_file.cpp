// SPDX-License-Identifier: GPL-3.0-or-later
// Scala files on disk: the same refusals as any file named from outside, then the readers.
#include "persist/scala_file.h"

#include <filesystem>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "base/file_name.h"
#include "fileio/atomic_write.h"
#include "fileio/whole_file.h"
#include "tuning/temperaments.h"

namespace veltrano {

namespace {

constexpr const char* kOutOfMemory = "Memoria insufficiente: impossibile leggere il file.";

// The file's bytes, or the message that refuses it.
bool readTextFile(const std::string& path, std::string& text, std::string& message) {
    const FileStart start = readFileStart(path, 0);
    if (start.access != FileAccess::Readable) {
        message = fileAccessMessage(start.access, path);
        return false;
    }
    std::vector<std::uint8_t> bytes;
    try {
        if (!readWholeFile(path, bytes, kMaxScalaFileBytes)) {
            std::error_code failed;
            // When the size cannot be read, file_size gives its error value, the largest unsigned
            // number, which would pass the size test; the `!failed` check keeps that case to the
            // plain unreadable message.
            message = std::filesystem::file_size(path, failed) > kMaxScalaFileBytes && !failed
                          ? "File troppo grande (oltre 16 MB): " + path
                          : fileAccessMessage(FileAccess::Unreadable, path);
            return false;
        }
        // The bytes are copied unchanged into the text, so the Scala readers get the file exactly
        // as stored.
        text.assign(bytes.begin(), bytes.end());
    } catch (const std::bad_alloc&) {
        message = kOutOfMemory;
        return false;
    }
    return true;
}

}  // namespace

bool isScalaPath(const std::string& path) { return hasExtension(path, ".scl") || hasExtension(path, ".ascl"); }
bool isKeyboardMapPath(const std::string& path) { return hasExtension(path, ".kbm"); }

// A file refused by readTextFile returns with ok unset and only its message; allocation failures
// inside readScala become the same out-of-memory message as a failed read.
ScalaRead readScalaFile(const std::string& path) {
    ScalaRead r;
    std::string text;
    if (!readTextFile(path, text, r.message)) return r;
    try {
        return readScala(text);
    } catch (const std::bad_alloc&) {
        r.message = kOutOfMemory;
        return r;
    }
}

KeyboardMapRead readKeyboardMapFile(const std::string& path) {
    KeyboardMapRead r;
    std::string text;
    if (!readTextFile(path, text, r.message)) return r;
    try {
        return readKeyboardMap(text);
    } catch (const std::bad_alloc&) {
        r.message = kOutOfMemory;
        return r;
    }
}

// A path that exists on disk is always read as a file, even when its name matches a temperament.
// Only a name that is not found, or whose check fails, is looked up among the temperaments. When
// neither matches, readScalaFile reports the access message for that name.
ScalaRead openScale(const std::string& nameOrPath) {
    std::error_code failed;
    if (!std::filesystem::exists(nameOrPath, failed)) {
        if (const Temperament* t = findTemperament(nameOrPath)) {
            ScalaRead r;
            r.ok = true;
            r.scale = t->scale;
            return r;
        }
    }
    return readScalaFile(nameOrPath);
}

// An empty string means saved. Otherwise the message names the path and adds the failure's reason
// only when saveFailureReason gives one.
std::string writeScalaText(const std::string& path, const std::string& text) {
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    SaveFailure failure;
    const SaveOutcome outcome = writeFileAtomically(
        path, [&](int fd) { return writeAllBytes(fd, bytes.data(), bytes.size()); }, nullptr, &failure);
    if (outcome == SaveOutcome::Saved) return {};
    const std::string reason = saveFailureReason(failure);
    return "Impossibile scrivere " + path + (reason.empty() ? std::string() : ": " + reason);
}

}  // namespace veltrano
