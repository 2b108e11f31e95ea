// SPDX-License-Identifier: GPL-3.0-or-later
// MIDI Tuning Standard bulk tuning dumps (non-real-time, 408 bytes): the 128 keys of a tuning
// as semitone and 14-bit fraction, each rounded to the nearest 1/16384 of a semitone.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "tuning/scale.h"

namespace veltrano {

inline constexpr std::size_t kMtsDumpBytes = 408;
inline constexpr std::size_t kMtsNameBytes = 16;

struct MtsDump {
    std::vector<std::uint8_t> bytes;           // kMtsDumpBytes
    std::array<double, kKeyCount> errorCents{};  // what each key's rounding moved it (sent - exact)
    std::array<bool, kKeyCount> clamped{};       // outside the dump's range: sent at its nearest end
};

// Keys left unmapped are sent at their equal-tempered pitch. `name` is cut or padded with
// blanks to 16 characters; bytes outside printable ASCII become "?".
MtsDump mtsBulkDump(const std::vector<TunedKey>& keys, std::string_view name, std::uint8_t device = 0x7F,
                    std::uint8_t program = 0);

// The pitch each key of a dump sends, in semitones (69 = 440 Hz); empty when the bytes are
// not a well-formed bulk dump (length, header, checksum, end byte).
std::optional<std::array<double, kKeyCount>> decodeMtsBulkDump(const std::vector<std::uint8_t>& bytes);

}  // namespace veltrano
