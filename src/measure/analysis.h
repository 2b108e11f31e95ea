// SPDX-License-Identifier: GPL-3.0-or-later
// A tone's distortion and noise: its level, its harmonics, THD, THD+N, SINAD, SNR, the noise
// floor, DC and ENOB; and twin-tone intermodulation. The window's bench and the CLI's
// analyze read the same figures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "measure/fine_estimate.h"

namespace veltrano {

inline constexpr int kDefaultHarmonics = 10;
inline constexpr int kMaxHarmonics = 100;
// The audio band of the noise figures, cut at half the rate when that is lower.
inline constexpr double kBandLowHz = 20.0;
inline constexpr double kBandHighHz = 20000.0;

struct AnalysisOptions {
    std::optional<double> fundamentalHz;  // the tone's known frequency; measured when empty
    const FineEstimate* measured = nullptr;  // the trace's fine measurement when already made
    int harmonics = kDefaultHarmonics;    // the highest order looked at
    double bandLow = kBandLowHz;
    double bandHigh = kBandHighHz;
};

struct HarmonicLine {
    int order = 0;
    double frequency = 0.0;  // Hz
    double levelDbc = 0.0;
    double phaseDeg = 0.0;       // against the fundamental's: 0 for a harmonic in sine phase with it
    double uncertaintyDb = 0.0;  // one standard deviation of levelDbc from the noise
};

// Figures in dB are NaN where there is nothing to measure (no harmonic below half the rate,
// no noise at all).
struct ToneAnalysis {
    FineEstimate fine;  // the fundamental, or why there is none; with a known frequency its value and no uncertainty
    double levelDbfs = 0.0;
    std::vector<HarmonicLine> harmonics;  // orders 2.. whose frequency lies below half the rate
    double thdDb = 0.0;
    double thdPercent = 0.0;
    double thdnDb = 0.0;
    double sinadDb = 0.0;
    double snrDb = 0.0;
    double noiseDbfs = 0.0;  // the noise in the band, as the level of a sine of the same power
    double dc = 0.0;
    double enob = 0.0;
    double bandLow = 0.0;  // the band used, Hz
    double bandHigh = 0.0;

    bool measured() const { return fine.measured(); }
};

// The analysis of `trace` at `rate`. The fundamental and its harmonics are fitted at the fine
// frequency by least squares and taken out; what is left is the noise, whose power in the
// band is read from its spectrum.
ToneAnalysis analyzeTone(const std::vector<float>& trace, std::uint64_t rate, const AnalysisOptions& options);

// The band for `rate`: [low, min(high, rate / 2)].
void clampBand(double rate, double& low, double& high);

enum class ImdKind { Smpte, Ccif };

// The two tones of a twin-tone test and their amplitudes at a peak of 1.
struct ImdTones {
    double lowHz;
    double highHz;
    double lowAmplitude;
    double highAmplitude;
};
ImdTones imdTones(ImdKind kind);

struct ImdAnalysis {
    bool measured = false;
    std::string message;  // why not, in Italian
    double lowHz = 0.0;   // the two tones as found
    double highHz = 0.0;
    double imdDb = 0.0;
    double imdPercent = 0.0;
};

// SMPTE: the sidebands high +- n low (n = 1..4) against the high tone. CCIF: the difference
// tone and the third-order products 2 low - high and 2 high - low against the tones' mean
// level. The tones' frequencies come from the stronger one's fine figure, so that a card's
// clock is followed.
ImdAnalysis analyzeImd(const std::vector<float>& trace, std::uint64_t rate, ImdKind kind);

}  // namespace veltrano
