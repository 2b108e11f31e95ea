// SPDX-License-Identifier: GPL-3.0-or-later
// sin and cos of a phase in cycles from a table of 256 angles and short Taylor polynomials:
// cheaper than the library's, which reduces arguments of any size, and off by under 1e-14.
#pragma once

#include <cmath>

namespace veltrano {

inline constexpr double kSineGridTwoPi = 6.283185307179586;

// sin and cos at 2 pi j / 256, j = 0..256: the grid the angle-sum step below starts from.
struct SineGrid {
    double sin[257];
    double cos[257];
};

inline const SineGrid& sineGrid() {
    static const SineGrid grid = [] {
        SineGrid g{};
        for (int j = 0; j <= 256; ++j) {
            g.sin[j] = std::sin(kSineGridTwoPi * j / 256.0);
            g.cos[j] = std::cos(kSineGridTwoPi * j / 256.0);
        }
        return g;
    }();
    return grid;
}

// sin and cos of 2 pi t for t in [0, 1): the nearest of 256 grid angles, then the angle-sum
// identities with the remainder (|a| <= pi/256), whose Taylor polynomials to a^5 and a^4 are
// off by less than 1e-14. Cheaper than the library's, which reduces arguments of any size.
inline void sinCosCycles(const SineGrid& grid, double t, double& s, double& c) {
    const int j = static_cast<int>(t * 256.0 + 0.5);
    const double a = (t - j * (1.0 / 256.0)) * kSineGridTwoPi;
    const double a2 = a * a;
    const double sa = a * (1.0 + a2 * (-1.0 / 6.0 + a2 * (1.0 / 120.0)));
    const double ca = 1.0 + a2 * (-0.5 + a2 * (1.0 / 24.0));
    s = grid.sin[j] * ca + grid.cos[j] * sa;
    c = grid.cos[j] * ca - grid.sin[j] * sa;
}

}  // namespace veltrano
