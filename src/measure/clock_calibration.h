// SPDX-License-Identifier: GPL-3.0-or-later
// The sound card's clocks from one run of the exact tone: the input against the output (the
// returning tone measured finely against the locked one) and the output against the system
// clock (a least-squares slope of frames played over time).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace veltrano {

// The output takes this long to start sounding and to come back: not measured.
inline constexpr double kCalibrationSkipSeconds = 0.5;
// "Durata calibrazione (s)".
inline constexpr std::int32_t kMinCalibrationSeconds = 1;
inline constexpr std::int32_t kMaxCalibrationSeconds = 600;
inline constexpr std::int32_t kDefaultCalibrationSeconds = 10;
// A returning tone further than this from the locked one is not the locked tone.
inline constexpr double kMaxCalibrationPpm = 2000.0;

inline constexpr const char* kNoReturnToneMessage =
    "Nessun tono di ritorno: collega l'uscita della scheda all'ingresso e riprova.";

// A clock's rate against a reference, in parts per million, with one standard deviation.
struct ClockFigure {
    bool measured = false;
    double ppm = 0.0;
    double uncertainty = 0.0;
    std::string message;  // why there is no figure, in Italian
};

// The returning tone in `capture` (at `rate`), after `skipSeconds`, against the locked
// `lockedHz`: (f_measured / f_locked - 1) x 10^6, positive when the tone reads higher.
ClockFigure inputOverOutput(const std::vector<float>& capture, std::uint64_t rate, double lockedHz,
                            double skipSeconds = kCalibrationSkipSeconds);

// One reading of the output: frames it had taken from us when the system clock read `seconds`.
struct ClockSample {
    std::uint64_t frames = 0;
    double seconds = 0.0;
};

// The least-squares slope of frames over seconds against `nominalRate`, in ppm with the
// slope's standard error; not measured with fewer than three readings spread over time.
ClockFigure rateOverSystemClock(const std::vector<ClockSample>& samples, double nominalRate);

// "+50.0 ppm ± 0.2": one decimal, the uncertainty rounded up so it never reads low.
std::string ppmText(double ppm, double uncertainty);

// "Scheda: ingresso/uscita +50.0 ppm ± 0.2 (10 s)", or the figure's message.
std::string cardRatioText(const ClockFigure& figure, double seconds);
// "Uscita: +12.3 ppm ± 4.0 rispetto all'orologio di sistema", or empty when not measured.
std::string outputClockText(const ClockFigure& figure);

}  // namespace veltrano
