// SPDX-License-Identifier: GPL-3.0-or-later
// The colours of a sequence's noise and their names as a `.sequenza` writes them: the
// reader and every text that shows a colour take them from here.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace veltrano {

enum class NoiseColour : std::int32_t { White = 0, Pink = 1, Brown = 2 };

// "bianco", "rosa", "marrone".
const char* noiseColourName(NoiseColour colour);

// The colour so named; empty for any other text.
std::optional<NoiseColour> noiseColourNamed(std::string_view name);

}  // namespace veltrano
