// SPDX-License-Identifier: GPL-3.0-or-later
// Any audio file libsndfile reads, as a trace at its own rate mixed to mono, within the
// same bounds as a capture from the sound input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace veltrano {

struct ImportedAudio {
    bool ok = false;
    std::vector<float> samples;
    std::uint64_t rate = 0;
    std::string message;  // why it failed, or a note when the file was cut to the bound
};

// Only a regular file is read: a folder, a named pipe or a device is refused before a
// byte is read, so a pipe nobody writes to is never waited on.
ImportedAudio readAudioFile(const std::string& path);

}  // namespace veltrano
