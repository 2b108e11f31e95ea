// SPDX-License-Identifier: GPL-3.0-or-later
// The one conversion of a generator sample to 16-bit PCM, shared by the sound output and
// the audio file writer so that a 16-bit file holds exactly what the output plays.
#pragma once

#include <cmath>
#include <cstdint>

namespace veltrano {

// One channel's sample scaled by the volume, held to -1..1 and cut toward zero onto
// +-32767 (so -32768 never occurs). A NaN sample (a damaged trace) plays as silence.
inline std::int16_t pcmFromSample(float sample, float volume) {
    float v = volume * sample;
    if (v >= 1.0f) {
        v = 1.0f;
    } else if (v < -1.0f) {
        v = -1.0f;
    } else if (std::isnan(v)) {
        v = 0.0f;
    }
    return static_cast<std::int16_t>(v * 32767.0f);
}

}  // namespace veltrano
