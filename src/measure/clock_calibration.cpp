// SPDX-License-Identifier: GPL-3.0-or-later
// The card's clock figures: the fine measurement of the returning tone and a straight-line
// fit of frames played against the system clock.
#include "measure/clock_calibration.h"

#include <algorithm>
#include <cmath>

#include "base/number_text.h"
#include "measure/fine_frequency.h"

namespace veltrano {

ClockFigure inputOverOutput(const std::vector<float>& capture, std::uint64_t rate, double lockedHz,
                            double skipSeconds) {
    ClockFigure figure;
    figure.message = kNoReturnToneMessage;
    // The message is set before any check, so every early return reports that no returning tone
    // was found.
    if (rate == 0 || !(lockedHz > 0.0)) return figure;
    // A negative skip counts as zero. For example, 0.5 s at 48000 Hz drops the first 24000
    // samples, and a capture no longer than that yields no figure.
    const auto skip = static_cast<std::size_t>(std::max(0.0, skipSeconds) * static_cast<double>(rate));
    if (capture.size() <= skip) return figure;
    const std::vector<float> rest(capture.begin() + static_cast<std::ptrdiff_t>(skip), capture.end());
    const FineEstimate estimate = measureFineFrequency(rest, rate);
    if (!estimate.measured()) return figure;
    // The returning tone's drift from the played frequency, in parts per million: 1000.01 Hz
    // against a locked 1000 Hz gives +10 ppm. The uncertainty below is scaled in the same way.
    const double ppm = (estimate.frequency / lockedHz - 1.0) * 1e6;
    if (std::fabs(ppm) > kMaxCalibrationPpm) {
        figure.message = "Il tono di ritorno (" + fixedText(estimate.frequency, 3) +
                         " Hz) non è quello suonato: collega l'uscita della scheda all'ingresso e riprova.";
        return figure;
    }
    figure.measured = true;
    figure.ppm = ppm;
    figure.uncertainty = estimate.uncertainty / lockedHz * 1e6;
    figure.message.clear();
    return figure;
}

ClockFigure rateOverSystemClock(const std::vector<ClockSample>& samples, double nominalRate) {
    ClockFigure figure;
    figure.message = "Troppo poche letture dell'uscita.";
    const std::size_t n = samples.size();
    // At least three readings are needed, because the slope's error divides by n - 2. The slope is
    // frames per second of the system clock.
    if (n < 3 || !(nominalRate > 0.0)) return figure;
    // Centred on the first reading, so that neither sum loses the small variations.
    double meanT = 0.0;
    double meanF = 0.0;
    const double t0 = samples.front().seconds;
    const double f0 = static_cast<double>(samples.front().frames);
    for (const ClockSample& s : samples) {
        meanT += s.seconds - t0;
        meanF += static_cast<double>(s.frames) - f0;
    }
    meanT /= static_cast<double>(n);
    meanF /= static_cast<double>(n);
    double sxx = 0.0;
    double sxy = 0.0;
    for (const ClockSample& s : samples) {
        const double x = s.seconds - t0 - meanT;
        sxx += x * x;
        sxy += x * (static_cast<double>(s.frames) - f0 - meanF);
    }
    // sxx is zero when every reading carries the same time, and then there is no slope to fit.
    if (!(sxx > 0.0)) return figure;
    const double slope = sxy / sxx;
    double residual = 0.0;
    for (const ClockSample& s : samples) {
        const double x = s.seconds - t0 - meanT;
        const double e = static_cast<double>(s.frames) - f0 - meanF - slope * x;
        residual += e * e;
    }
    // The standard error of a least-squares slope: the residual variance, over n - 2 degrees of
    // freedom, divided by sxx.
    const double slopeError = std::sqrt(residual / static_cast<double>(n - 2) / sxx);
    figure.measured = true;
    figure.ppm = (slope / nominalRate - 1.0) * 1e6;
    figure.uncertainty = slopeError / nominalRate * 1e6;
    figure.message.clear();
    return figure;
}

std::string ppmText(double ppm, double uncertainty) {
    // Rounded up to the tenth, never below it: a figure never claims more than it holds.
    const double u = std::max(0.1, std::ceil(uncertainty * 10.0 - 1e-9) / 10.0);
    std::string figure = fixedText(ppm, 1);
    // Rounding can yield "-0.0", which is shown as "+0.0"; a non-negative figure gets an explicit
    // plus sign.
    if (figure == "-0.0") figure = "0.0";
    if (figure.front() != '-') figure = "+" + figure;
    return figure + " ppm ± " + fixedText(u, 1);
}

std::string cardRatioText(const ClockFigure& figure, double seconds) {
    // Without a figure the reason is shown instead. The span is given in whole seconds.
    if (!figure.measured) return figure.message;
    return "Scheda: ingresso/uscita " + ppmText(figure.ppm, figure.uncertainty) + " (" + fixedText(seconds, 0) + " s)";
}

std::string outputClockText(const ClockFigure& figure) {
    // Empty when not measured, so the caller can leave the line out.
    if (!figure.measured) return {};
    return "Uscita: " + ppmText(figure.ppm, figure.uncertainty) + " rispetto all'orologio di sistema";
}

}  // namespace veltrano
