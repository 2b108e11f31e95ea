// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrum view's numbers: Hann-windowed FFTW magnitudes in dB (a full-scale sine reads
// 0 dB), averaged over overlapping segments for a whole trace (Welch), and the logarithmic
// frequency axis they are drawn on. No GUI here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace veltrano {

// The axis' low end; its high end is half the rate.
inline constexpr double kSpectrumLowHz = 20.0;
// Below this a bin is drawn at the floor.
inline constexpr float kSpectrumFloorDb = -140.0f;
// "Zoom ±50 cent": the zoomed axis spans this many cents either side of its centre.
inline constexpr double kSpectrumZoomCents = 50.0;

struct Spectrum {
    std::uint64_t rate = 0;
    std::size_t size = 0;   // the FFT's length; size / 2 + 1 bins
    std::size_t segments = 0;
    std::vector<float> db;  // per bin

    bool empty() const { return db.empty(); }
    double binHz(std::size_t bin) const { return static_cast<double>(bin) * static_cast<double>(rate) / static_cast<double>(size); }
};

// The live window: the least power of two of at least half a second at `rate` (under a
// second), never below 256.
std::size_t liveSpectrumSize(std::uint64_t rate);

// The averaged spectrum of `count` samples in Hann segments of `size` (a power of two), as
// many as cover the whole trace with at least half overlap, spread evenly over it; a trace
// shorter than `size` is one segment of the largest power of two it holds. Non-finite
// samples count as silence. `stop`, when given, is asked between segments and ends the work early (an empty
// spectrum). Empty for fewer than 16 samples or no rate.
Spectrum welchSpectrum(const float* samples, std::size_t count, std::size_t size, std::uint64_t rate,
                       const std::function<bool()>& stop = {});

// The level at any frequency between bins: a Catmull-Rom curve through the bins' dB, so the
// zoomed view, where a bin spans many pixels, draws a smooth curve and not a polyline of
// its few bins. At a bin's own frequency it is that bin's level.
float spectrumDbAt(const Spectrum& spectrum, double hz);

// The strongest bin between lowHz and highHz (bin 0 when there is none there).
std::size_t peakBin(const Spectrum& spectrum, double lowHz, double highHz);

// The logarithmic axis from lowHz (0) to highHz (1), and back.
double logAxisPosition(double hz, double lowHz, double highHz);
double logAxisFrequency(double position, double lowHz, double highHz);

// The labelled ticks that fall within lowHz .. highHz: 20, 50, 100, 200, 500, 1k .. 20k and on.
std::vector<double> spectrumTicks(double lowHz, double highHz);

// "20", "500", "1k", "2.5k", "20k"
const char* tickLabel(double hz, char (&text)[16]);

}  // namespace veltrano
