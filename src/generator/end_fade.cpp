// SPDX-License-Identifier: GPL-3.0-or-later
// The raised-cosine fade, evaluated at the middle of each frame so that the fade is the same
// read from either end.
#include "generator/end_fade.h"

#include <cmath>

namespace veltrano {

float edgeFadeGain(std::uint64_t edge, std::uint64_t fade) {
    if (edge >= fade) return 1.0f;
    constexpr double kPi = 3.14159265358979323846;
    return static_cast<float>(0.5 - 0.5 * std::cos(kPi * (static_cast<double>(edge) + 0.5) / static_cast<double>(fade)));
}

}  // namespace veltrano
