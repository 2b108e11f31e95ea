// SPDX-License-Identifier: GPL-3.0-or-later
// The bench's one-line reading.
#include "measure/analysis_text.h"

#include <algorithm>
#include <cmath>

#include "base/number_text.h"
#include "measure/figure_text.h"

namespace veltrano {

namespace {

// The separator placed between the figures of the bench's line: a middle dot with a space on each
// side.
constexpr const char* kDot = " \u00b7 ";

}  // namespace

std::string percentText(double percent) {
    if (!std::isfinite(percent) || percent < 0.0) return "n.d.";
    if (percent == 0.0) return "0";
    // Three significant digits: 0.0123 has floor(log10) = -2, so 4 decimals give "0.0123". At 1000
    // % or more the count goes negative, and the clamp below keeps it at 0.
    int decimals = 2 - static_cast<int>(std::floor(std::log10(percent)));
    // 0.0099999 rounds up to 0.0100: one decimal fewer keeps three digits.
    if (std::round(percent * std::pow(10.0, decimals)) >= 1000.0) --decimals;
    return fixedText(percent, std::clamp(decimals, 0, 12));
}

std::string analysisLine(const ToneAnalysis& a) {
    if (!a.measured()) return a.fine.status == FineStatus::OutOfBand ? "Analisi: tono fuori banda" : "Analisi: nessun tono";
    // A known frequency carries no uncertainty, so it is shown to three decimals; a measured one
    // gets as many as its uncertainty allows, but never more than three.
    const int decimals = a.fine.uncertainty > 0.0 ? std::min(3, figureDecimals(a.fine.uncertainty)) : 3;
    std::string line = "Analisi: " + signlessZeroText(a.fine.frequency, decimals) + " Hz" + kDot +
                       signlessZeroText(a.levelDbfs, 2) + " dBFS";
    // THD is NaN when no harmonic lies below half the rate, and the figure is then left out of the
    // line entirely.
    if (std::isfinite(a.thdDb)) line += std::string(kDot) + "THD " + signlessZeroText(a.thdDb, 2) + " dB (" + percentText(a.thdPercent) + " %)";
    if (std::isfinite(a.thdnDb)) line += std::string(kDot) + "THD+N " + signlessZeroText(a.thdnDb, 1) + " dB";
    if (std::isfinite(a.snrDb)) line += std::string(kDot) + "SNR " + signlessZeroText(a.snrDb, 1) + " dB";
    return line;
}

}  // namespace veltrano
