// SPDX-License-Identifier: GPL-3.0-or-later
// The strobe's reading: the input's phase against a reference tone, found by complex
// demodulation of the newest samples at the reference (and at its partials). The phase is
// taken against the capture's own sample clock, so it stands still for an input in tune and
// turns at the frequency difference otherwise. No GUI here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace veltrano {

// The strobe's rows: the fundamental and partials 2 and 4, as a strobe tuner shows them.
inline constexpr std::array<int, 3> kStrobePartials = {1, 2, 4};
// What the strobe says while there is no input to read.
inline constexpr const char* kStrobeNeedsInput = "Avvia [REC] INPUT REALE per lo strobo";
// A row whose partial the input lacks.
inline constexpr const char* kStrobeAbsent = "assente";

struct StrobeReading {
    bool valid = false;
    double phase = 0.0;   // cycles in [0, 1) at the window's centre
    double drift = 0.0;   // cycles per second: > 0 when the input is sharp of the reference
    double level = 0.0;   // the demodulated amplitude (1 for a full-scale sine)
    double centre = 0.0;  // the window's centre, in samples of the capture's clock
    double hz = 0.0;      // the frequency demodulated at
};

// The strobe's window: the power of two nearest a quarter of a second at `rate`.
std::size_t strobeWindowSamples(std::uint64_t rate);

// Demodulates `count` samples whose first is sample `first` of the capture at `hz`. The drift
// comes from the window's two halves, and, when `previous` is a valid reading at the same
// frequency at most two seconds earlier, from the phase turned since then (the halves'
// figure only settles which whole turn it was). Invalid when there is nothing to read.
StrobeReading readStrobe(const float* samples, std::size_t count, std::uint64_t first, double rate, double hz,
                         const StrobeReading& previous);

// "+0.50 cicli/s (+1.97 cent)": a drift and what it is in cents of the reference.
std::string strobeDriftText(double drift, double referenceHz);

}  // namespace veltrano
