// SPDX-License-Identifier: GPL-3.0-or-later
// Where in a long trace a tone stands out, for a tone that sounds in only part of it.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace veltrano {

// A stretch of a trace where a line stands out.
struct Stretch {
    std::size_t first = 0;
    std::size_t length = 0;
};

// Where in a long trace a line stands out most: in blocks of kQuickLimit samples and of four
// and sixteen times that, each overlapping the next by half, so that any stretch up to half
// a block long lies whole in one. A tone in only part of the trace is diluted by the rest in
// every transform of the whole; here it stands as far out as in its own stretch, to within
// the half of a block it may leave empty.
std::optional<Stretch> strongestStretch(const std::vector<float>& trace, double mean, double rate);

}  // namespace veltrano
