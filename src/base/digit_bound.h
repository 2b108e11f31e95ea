// SPDX-License-Identifier: GPL-3.0-or-later
// The largest number the tool forms or stores, in decimal digits: the engine never goes past
// it, and a .onto file holds nothing longer, so every fraction that can be locked can be
// saved and read back.
#pragma once

#include <cstddef>

namespace veltrano {

// Largest numerator or denominator (decimal digits) that the engine forms, before any reduction.
inline constexpr std::size_t kMaxIntermediateDigits = 30000;

}  // namespace veltrano
