// SPDX-License-Identifier: GPL-3.0-or-later
// The capture's rough estimate: the strongest DFT bin of its last samples, the figure the
// panel shows as the estimated frequency.
#pragma once

#include <cstdint>
#include <vector>

namespace veltrano {

// Dominant frequency of the last 2048 samples (Hann-windowed DFT, 20..4000 Hz); 0.0 if too short.
double estimateFrequency(const std::vector<float>& captured, std::uint64_t sampleRate);

// Whether any sample is a finite number: a file of NaN and infinities has no estimate, and
// says "nessun campione valido" instead of a figure.
bool anyFiniteSample(const std::vector<float>& samples);
inline constexpr const char* kNoValidSampleText = "nessun campione valido";

}  // namespace veltrano
