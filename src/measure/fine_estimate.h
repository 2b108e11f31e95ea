// SPDX-License-Identifier: GPL-3.0-or-later
// What a fine frequency measurement gives: the figure with its uncertainty, or the reason
// there is none, and the warnings that go with it.
#pragma once

#include <cstddef>
#include <string>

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

}  // namespace veltrano
