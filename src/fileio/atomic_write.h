// SPDX-License-Identifier: GPL-3.0-or-later
// Atomic file replacement, shared by the .onto writer and the audio export: a reader of the
// target sees the old file or the whole new one, never a part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace veltrano {

enum class SaveOutcome { Saved, Failed, LinkLoop };

// Told the temporary file's name while it exists, for a program that removes it when it is
// killed. Both calls are made with SIGINT, SIGTERM and SIGHUP held in the writing thread,
// so none of them can fall between the file's creation (or its rename or removal) and
// the call. `created` gets a name shorter than PATH_MAX.
struct TemporaryFileWatch {
    void (*created)(const char* path);
    void (*gone)();
};

// Writes all `n` bytes to `fd`, going on after a partial write or a signal; false on an error
// (errno says which).
bool writeAllBytes(int fd, const std::uint8_t* p, std::size_t n);

// Why a write failed, when it is known: the system's error number (errno), or a target that
// is neither a regular file nor a folder (a pipe, a device).
struct SaveFailure {
    int systemError = 0;
    bool notRegularFile = false;
};

// The reason in Italian, as a status line ends: "disco pieno", "permesso negato", "è una
// cartella"; empty when nothing is known.
std::string saveFailureReason(const SaveFailure& failure);

// Replaces `path` with `bytes` only once all of them are written and flushed to a
// temporary file beside it; on failure an existing file is left as it was. A symbolic
// link is followed to the file it names (created if missing) and stays a link.
SaveOutcome writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes);
// The same with the content written by `writeContent` into the temporary file's
// descriptor (seekable, left open); false from it leaves the target untouched. On failure,
// `failure` (when given) says why: errno as the failing call (or `writeContent`'s) left it.
SaveOutcome writeFileAtomically(const std::string& path, const std::function<bool(int fd)>& writeContent,
                                const TemporaryFileWatch* watch = nullptr, SaveFailure* failure = nullptr);

}  // namespace veltrano
