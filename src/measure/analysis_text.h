// SPDX-License-Identifier: GPL-3.0-or-later
// A tone analysis as the one line the bench's live reading shows.
#pragma once

#include <string>

#include "measure/analysis.h"

namespace veltrano {

// "Analisi: 997.000 Hz · -6.02 dBFS · THD -80.00 dB (0.0100 %) · THD+N -79.9 dB · SNR 97.1 dB":
// the fundamental to the decimals its uncertainty allows (three at most), the THD only when a
// harmonic lies below half the rate. Without a tone "Analisi: nessun tono" (or "tono fuori
// banda").
std::string analysisLine(const ToneAnalysis& analysis);

// A percentage to three significant digits ("0.0100"); "n.d." when there is none.
std::string percentText(double percent);

}  // namespace veltrano
