// SPDX-License-Identifier: GPL-3.0-or-later
// Test helpers: a temporary folder, whole audio files read or written with libsndfile, and
// WAV files written byte by byte where libsndfile would refuse their header.
#pragma once

#include <sndfile.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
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

// A second of a 440 Hz sine at half scale as a mono 16-bit WAV at 44100 Hz: a file the
// tool loads as a trace with a tone in it.
inline bool writeToneWav(const std::string& path) {
    std::vector<float> v(44100);
    for (std::size_t i = 0; i < v.size(); ++i) {
        v[i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(i) / 44100.0));
    }
    return writeFloats(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, v);
}

// A 16-bit PCM WAV with any rate in its header, 0 and 2^31 - 1 included, which libsndfile
// will not write. `before` is put between "WAVE" and "fmt " as whole chunks.
inline bool writeWav16Bytes(const std::string& path, std::uint32_t rate, std::uint16_t channels,
                            const std::vector<std::int16_t>& samples, const std::string& before = "") {
    std::string b;
    const auto u16 = [&b](std::uint32_t v) {
        for (int i = 0; i < 2; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    const auto u32 = [&b](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    const auto data = static_cast<std::uint32_t>(2 * samples.size());
    b += "RIFF";
    u32(static_cast<std::uint32_t>(4 + before.size() + 24 + 8 + data));
    b += "WAVE";
    b += before;
    b += "fmt ";
    u32(16);
    u16(1);  // PCM
    u16(channels);
    u32(rate);
    u32(static_cast<std::uint32_t>(static_cast<std::uint64_t>(rate) * 2 * channels));  // bytes per second
    u16(2U * channels);
    u16(16);
    b += "data";
    u32(data);
    for (const std::int16_t x : samples) u16(static_cast<std::uint16_t>(x));
    std::ofstream out(path, std::ios::binary);
    out.write(b.data(), static_cast<std::streamsize>(b.size()));
    return static_cast<bool>(out.flush());
}

// Writes `v` as 16-bit FLAC, then zeroes the total-samples field of its STREAMINFO: a legal
// stream that does not state its length (libsndfile then reports SF_COUNT_MAX frames). With
// `total` given, the field states that instead.
inline bool writeFlacWithTotal(const std::string& path, int rate, int channels, const std::vector<float>& v,
                               std::uint64_t total = 0) {
    if (!writeFloats(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, rate, channels, v)) return false;
    // "fLaC", the metadata block header (4 bytes), then STREAMINFO: the 36-bit total ends
    // its bytes 13..17.
    std::fstream io(path, std::ios::in | std::ios::out | std::ios::binary);
    unsigned char head[26] = {};
    if (!io.read(reinterpret_cast<char*>(head), sizeof head) || std::string(reinterpret_cast<char*>(head), 4) != "fLaC" ||
        (head[4] & 0x7f) != 0) {
        return false;
    }
    unsigned char* field = head + 8 + 13;
    field[0] = static_cast<unsigned char>((field[0] & 0xf0) | ((total >> 32) & 0x0f));
    for (int i = 1; i <= 4; ++i) field[i] = static_cast<unsigned char>((total >> (8 * (4 - i))) & 0xff);
    io.seekp(0);
    io.write(reinterpret_cast<const char*>(head), sizeof head);
    return static_cast<bool>(io.flush());
}

}  // namespace veltrano::test
