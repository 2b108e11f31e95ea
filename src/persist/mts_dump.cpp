// SPDX-License-Identifier: GPL-3.0-or-later
// MTS bulk dump: F0 7E <device> 08 01 <program>, 16 name bytes, 128 x (xx yy zz), checksum, F7.
// xx is the equal-tempered semitone at or below the pitch, yy zz its fraction above it in
// 1/16384 steps, high seven bits first; the checksum is the XOR of every byte after F0 up to
// the last data byte, masked to seven bits.
#include "persist/mts_dump.h"

#include <cmath>

namespace veltrano {

namespace {

constexpr int kSteps = 16384;
constexpr std::size_t kHeaderBytes = 6;
constexpr std::size_t kFirstKeyByte = kHeaderBytes + kMtsNameBytes;

std::uint8_t checksum(const std::vector<std::uint8_t>& bytes) {
    std::uint8_t x = 0;
    for (std::size_t i = 1; i + 2 < bytes.size(); ++i) x ^= bytes[i];
    return x & 0x7F;
}

}  // namespace

MtsDump mtsBulkDump(const std::vector<TunedKey>& keys, std::string_view name, std::uint8_t device, std::uint8_t program) {
    MtsDump dump;
    std::vector<std::uint8_t>& b = dump.bytes;
    b = {0xF0, 0x7E, static_cast<std::uint8_t>(device & 0x7F), 0x08, 0x01, static_cast<std::uint8_t>(program & 0x7F)};
    for (std::size_t i = 0; i < kMtsNameBytes; ++i) {
        const char c = i < name.size() ? name[i] : ' ';
        b.push_back(c >= 0x20 && c < 0x7F ? static_cast<std::uint8_t>(c) : static_cast<std::uint8_t>('?'));
    }
    // The highest value a dump can send: 7F 7F 7F is reserved.
    constexpr std::int64_t kTop = 127LL * kSteps + kSteps - 2;
    for (int k = 0; k < kKeyCount; ++k) {
        const auto index = static_cast<std::size_t>(k);
        double semitones = k;
        if (index < keys.size() && keys[index].mapped) {
            semitones = 69.0 + 12.0 * std::log2(toDouble(keys[index].frequency.value) / 440.0);
        }
        // Held to the dump's range before rounding: a key beyond a double's range is infinite.
        const double wanted = semitones * kSteps;
        std::int64_t steps = 0;
        if (!(wanted >= 0.0) || wanted > static_cast<double>(kTop)) {
            dump.clamped[index] = true;
            steps = wanted > 0.0 ? kTop : 0;
        } else {
            steps = static_cast<std::int64_t>(std::llround(wanted));
        }
        dump.errorCents[index] = (static_cast<double>(steps) / kSteps - semitones) * 100.0;
        const auto fraction = static_cast<int>(steps % kSteps);
        b.push_back(static_cast<std::uint8_t>(steps / kSteps));
        b.push_back(static_cast<std::uint8_t>(fraction >> 7));
        b.push_back(static_cast<std::uint8_t>(fraction & 0x7F));
    }
    b.push_back(0);
    b.push_back(0xF7);
    b[b.size() - 2] = checksum(b);
    return dump;
}

std::optional<std::array<double, kKeyCount>> decodeMtsBulkDump(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() != kMtsDumpBytes || bytes[0] != 0xF0 || bytes[1] != 0x7E || bytes[3] != 0x08 || bytes[4] != 0x01 ||
        bytes.back() != 0xF7 || bytes[bytes.size() - 2] != checksum(bytes)) {
        return std::nullopt;
    }
    std::array<double, kKeyCount> semitones{};
    for (std::size_t k = 0; k < kKeyCount; ++k) {
        const std::size_t at = kFirstKeyByte + 3 * k;
        if (bytes[at] > 0x7F || bytes[at + 1] > 0x7F || bytes[at + 2] > 0x7F) return std::nullopt;
        semitones[k] = bytes[at] + static_cast<double>((bytes[at + 1] << 7) | bytes[at + 2]) / kSteps;
    }
    return semitones;
}

}  // namespace veltrano
