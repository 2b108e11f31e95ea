// SPDX-License-Identifier: GPL-3.0-or-later
// Any audio file libsndfile reads, as a trace at its own rate mixed to mono (and each channel
// apart when asked), within the same bounds as a capture from the sound input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace veltrano {

enum class ChannelLayout { Mixed, MixedAndApart };

struct ImportedAudio {
    bool ok = false;
    std::vector<float> samples;                  // the channels' mean
    std::vector<std::vector<float>> channels;    // with MixedAndApart and two or more: each as read
    std::uint64_t rate = 0;
    std::size_t channelCount = 0;  // in the file
    std::string message;  // why it failed, or a note when the file was cut to the bound
};

// Only a regular file is read: a folder, a named pipe or a device is refused before a
// byte is read, so a pipe nobody writes to is never waited on.
ImportedAudio readAudioFile(const std::string& path, ChannelLayout layout = ChannelLayout::Mixed);

}  // namespace veltrano
