// SPDX-License-Identifier: GPL-3.0-or-later
// The fine frequency of a trace's strongest tone, far below one DFT bin, with an
// uncertainty taken from the trace itself; or the reason there is no such number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace veltrano {

enum class FineStatus { Measured, NoTone, OutOfBand };

inline constexpr const char* kNoToneMessage = "Nessun tono rilevato";
inline constexpr const char* kOutOfBandMessage = "Tono fuori banda";
inline constexpr const char* kColouredResidualWarning =
    "Attenzione: vicino al tono il residuo non è rumore bianco (un altro tono vicino, una codifica con perdita): "
    "incertezza allargata.";
inline constexpr const char* kQuantisedPeriodicWarning =
    "Attenzione: segnale quantizzato e periodico, l'errore di arrotondamento si ripete: l'incertezza può essere ottimista.";

struct FineEstimate {
    FineStatus status = FineStatus::NoTone;
    double frequency = 0.0;    // Hz, when measured
    double uncertainty = 0.0;  // Hz, one standard deviation
    std::string message = kNoToneMessage;  // the Italian reason when not measured
    std::size_t droppedSamples = 0;        // NaN and infinite samples left out of the measurement
    int partial = 1;                       // the partial fitted: `frequency` is its own divided by this
    double snr = 0.0;                      // the tone's power over the residual's, when measured
    std::string warning;                   // the Italian line to show beside a figure the noise may not explain

    bool measured() const { return status == FineStatus::Measured; }
};

// The fundamental of the strongest tone of `trace` sampled at `rate`. The strongest line must
// stand clearly above the noise, both over the whole band and around itself, the fitted
// sinusoid must explain it, and its fundamental lie within 20 Hz .. 0.45 x rate (judged with
// the uncertainty). When a line stands at a whole fraction of the strongest, up to an
// eighth, the strongest is measured as that partial. A step, a drift, a click, a decay or
// noise alone is no tone. Non-finite samples are left out and counted. A residual that is
// not white noise near the tone widens the uncertainty and sets `warning`. A long trace with
// no tone over its whole length is looked at in parts: a tone that stands out in one is
// measured there, and `warning` names the stretch.
FineEstimate measureFineFrequency(const std::vector<float>& trace, std::uint64_t rate);

// Of several measurements of one sound (its mix and its channels apart), the index of the
// one whose tone stands strongest above its noise, measured ones before the others; the
// first when none is measured. A mix whose channels cancel the tone loses to them.
std::size_t strongestEstimate(const std::vector<FineEstimate>& estimates);

// "440.0000123 Hz ± 0.0000013": the uncertainty with two significant digits, rounded up so
// that it never reads low, and the frequency to the same decimals (at most 12); empty when
// not measured.
std::string fineFigureText(const FineEstimate& estimate);

// The decimals fineFigureText shows a figure with this uncertainty to (0 to 12), for texts
// that put other numbers beside it to the same precision.
int figureDecimals(double uncertainty);

// "Stima fine: " and the figure, with " (fondamentale, misurata sulla parziale 2)" when a
// partial was fitted and " (3 campioni non finiti scartati)" when samples were left out; or
// "Stima fine: <message>".
std::string fineEstimateText(const FineEstimate& estimate);

// The frequency as decimal text to the decimals of fineFigureText; empty when not measured.
std::string fineFrequencyDecimal(const FineEstimate& estimate);

}  // namespace veltrano
