// SPDX-License-Identifier: GPL-3.0-or-later
// Figures with the digits their uncertainty allows: the uncertainty rounded up on its
// shortest decimal form, never down, and the frequency to the same decimals.
#include "measure/figure_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/number_text.h"

namespace veltrano {

namespace {

// `value` rounded up at `decimals` decimals, as text: the rounding works on the shortest
// decimal form of `value`, so that 1.3e-6 stays 0.0000013 and 1.22e-6 becomes 0.0000013.
std::string roundedUpText(double value, int decimals) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (error != std::errc() || !std::isfinite(value)) return fixedText(value, decimals);
    const std::string text(buffer, end);
    const std::size_t e = text.find('e');
    std::string digits;
    for (std::size_t i = 0; i < e; ++i) {
        if (text[i] != '.') digits.push_back(text[i]);
    }
    int exponent = 0;
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
    // value * 10^decimals = digits * 10^shift
    const int shift = exponent - static_cast<int>(digits.size()) + 1 + decimals;
    std::string units;
    bool remainder = false;
    if (shift >= 0) {
        units = digits + std::string(static_cast<std::size_t>(shift), '0');
    } else {
        const auto keep = static_cast<std::ptrdiff_t>(digits.size()) + shift;
        units = keep > 0 ? digits.substr(0, static_cast<std::size_t>(keep)) : std::string();
        const auto dropped = static_cast<std::size_t>(std::max<std::ptrdiff_t>(keep, 0));
        remainder = digits.find_first_not_of('0', dropped) != std::string::npos;
    }
    if (units.empty()) units = "0";
    if (remainder) {
        std::size_t i = units.size();
        while (i > 0 && units[i - 1] == '9') units[--i] = '0';
        if (i == 0) {
            units.insert(units.begin(), '1');
        } else {
            ++units[i - 1];
        }
    }
    const auto width = static_cast<std::size_t>(decimals) + 1;
    if (units.size() < width) units.insert(0, width - units.size(), '0');
    if (decimals > 0) units.insert(units.size() - static_cast<std::size_t>(decimals), ".");
    return units;
}

// Decimals that show the uncertainty with two significant digits once rounded up (0 to 12).
int decimalsFor(double uncertainty) {
    if (!(uncertainty > 0.0) || !std::isfinite(uncertainty)) return 12;
    int decimals = std::clamp(1 - static_cast<int>(std::floor(std::log10(uncertainty))), 0, 12);
    // 9.96e-7 rounds up to 0.0000010, not to 0.00000100.
    const std::string shown = roundedUpText(uncertainty, decimals);
    const std::size_t first = shown.find_first_not_of("0.");
    if (decimals > 0 && first != std::string::npos &&
        std::count_if(shown.begin() + static_cast<std::ptrdiff_t>(first), shown.end(), [](char c) { return c != '.'; }) > 2) {
        --decimals;
    }
    return decimals;
}

}  // namespace

int figureDecimals(double uncertainty) { return decimalsFor(uncertainty); }

namespace {

// The figure with `unit` between the frequency and its uncertainty.
std::string figureWith(const FineEstimate& estimate, const char* unit) {
    if (!estimate.measured()) return std::string();
    const int decimals = decimalsFor(estimate.uncertainty);
    return fixedText(estimate.frequency, decimals) + unit + " \u00b1 " + roundedUpText(estimate.uncertainty, decimals);
}

}  // namespace

std::string fineFigureText(const FineEstimate& estimate) { return figureWith(estimate, " Hz"); }

std::string fineFigurePlain(const FineEstimate& estimate) { return figureWith(estimate, ""); }

std::string fineEstimateText(const FineEstimate& estimate) {
    if (!estimate.measured()) return "Stima fine: " + estimate.message;
    std::string text = "Stima fine: " + fineFigureText(estimate);
    if (estimate.partial > 1) text += " (fondamentale, misurata sulla parziale " + std::to_string(estimate.partial) + ")";
    if (estimate.droppedSamples == 1) text += " (1 campione non finito scartato)";
    if (estimate.droppedSamples > 1) {
        text += " (" + std::to_string(estimate.droppedSamples) + " campioni non finiti scartati)";
    }
    return text;
}

std::string fineFrequencyDecimal(const FineEstimate& estimate) {
    if (!estimate.measured()) return std::string();
    return fixedText(estimate.frequency, decimalsFor(estimate.uncertainty));
}

std::string signlessZeroText(double value, int decimals) {
    return fixedText(std::fabs(value) < 0.5 * std::pow(10.0, -decimals) ? 0.0 : value, decimals);
}

}  // namespace veltrano
