// SPDX-License-Identifier: GPL-3.0-or-later
// A measured frequency as the texts the window and the CLI show: the digits its uncertainty
// allows and no more.
#pragma once

#include <string>

#include "measure/fine_estimate.h"

namespace veltrano {

// "440.0000123 Hz ± 0.0000013": the uncertainty with two significant digits, rounded up so
// that it never reads low, and the frequency to the same decimals (at most 12); empty when
// not measured.
std::string fineFigureText(const FineEstimate& estimate);
// The same without the unit: "440.0000123 ± 0.0000013", for a line that names it after.
std::string fineFigurePlain(const FineEstimate& estimate);

// The decimals fineFigureText shows a figure with this uncertainty to (0 to 12), for texts
// that put other numbers beside it to the same precision.
int figureDecimals(double uncertainty);

// "Stima fine: " and the figure, with " (fondamentale, misurata sulla parziale 2)" when a
// partial was fitted and " (3 campioni non finiti scartati)" when samples were left out; or
// "Stima fine: <message>".
std::string fineEstimateText(const FineEstimate& estimate);

// `value` to `decimals` decimals, with no sign on a figure that rounds to zero ("0.0", not
// "-0.0").
std::string signlessZeroText(double value, int decimals);

// The frequency as decimal text to the decimals of fineFigureText; empty when not measured.
std::string fineFrequencyDecimal(const FineEstimate& estimate);

}  // namespace veltrano
