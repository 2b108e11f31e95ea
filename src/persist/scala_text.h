// SPDX-License-Identifier: GPL-3.0-or-later
// Scala tuning files: `.scl` scales (with the `.ascl` note names and reference), `.kbm`
// keyboard maps, read from a byte buffer as found in the wild and written back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tuning/scale.h"

namespace veltrano {

// No real scale or map comes near this; a longer file is refused before it is read.
inline constexpr std::uint64_t kMaxScalaFileBytes = 16u << 20;
// A ratio's numerator or denominator past this many digits (zeros in front not counted) is
// refused before any big-number work: key tables raise the period to powers near 128.
inline constexpr std::size_t kMaxScalaTermDigits = 100;
// Cents: whole digits (999999 cents is 833 octaves) and decimals (closing zeros not counted).
inline constexpr std::size_t kMaxCentsWholeDigits = 6;
inline constexpr std::size_t kMaxCentsDecimals = 100;
inline constexpr std::int64_t kMaxScalaNotes = 100000;
inline constexpr std::int64_t kMaxMapSize = 100000;
// A map entry, the formal octave and an .ascl reference stay within this many degrees or octaves.
inline constexpr std::int64_t kMaxMapDegree = 1000000;

struct ScalaRead {
    bool ok = false;
    Scale scale;          // when ok
    std::string message;  // when not: Italian, naming the line ("Riga 4: ...")
};

// Reads a .scl or .ascl text. Never throws but for memory.
ScalaRead readScala(std::string_view text);

struct KeyboardMapRead {
    bool ok = false;
    KeyboardMap map;
    std::string message;
};

KeyboardMapRead readKeyboardMap(std::string_view text);

// The scale as a .scl text (with @ABL lines for its names and reference): ratios as
// fractions, everything else as cents, exact where they are a terminating decimal.
std::string scalaText(const Scale& scale, std::string_view fileName);
std::string keyboardMapText(const KeyboardMap& map);

}  // namespace veltrano
