// SPDX-License-Identifier: GPL-3.0-or-later
// Test helpers: a temporary folder and whole audio files read or written with libsndfile.
#pragma once

#include <sndfile.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

namespace veltrano::test {

struct TempDir {
    std::string path;
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "veltrano-audiofile-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string file(const std::string& name) const { return path + "/" + name; }
};

template <class T>
std::vector<T> readInterleaved(const std::string& path, SF_INFO& info) {
    info = SF_INFO{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr) return {};
    std::vector<T> v(static_cast<std::size_t>(info.frames * info.channels));
    if constexpr (sizeof(T) == 2) {
        sf_readf_short(f, v.data(), info.frames);
    } else {
        sf_readf_float(f, v.data(), info.frames);
    }
    sf_close(f);
    return v;
}

inline bool writeFloats(const std::string& path, int format, int rate, int channels, const std::vector<float>& v) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (f == nullptr) return false;
    sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const auto frames = static_cast<sf_count_t>(v.size() / static_cast<std::size_t>(channels));
    const bool ok = sf_writef_float(f, v.data(), frames) == frames;
    return sf_close(f) == 0 && ok;
}

}  // namespace veltrano::test
