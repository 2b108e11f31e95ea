// SPDX-License-Identifier: GPL-3.0-or-later
// The raised-cosine fade at a stream's ends: one formula for the window's fade before a
// sequence's end and a render's fades, so that the window plays what a render writes.
#pragma once

#include <cstdint>

namespace veltrano {

// The gain of the frame `edge` frames from the stream's nearer end (0: its first or last
// frame) under a fade of `fade` frames: 1/2 - 1/2 cos(pi (edge + 1/2) / fade), rising from
// near 0 to near 1 across the fade; 1 beyond it and when there is no fade.
float edgeFadeGain(std::uint64_t edge, std::uint64_t fade);

}  // namespace veltrano
