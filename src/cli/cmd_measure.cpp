// SPDX-License-Identifier: GPL-3.0-or-later
// veltrano-cli measure FILE [--json] [--reference FORMULA] [--series SECONDS] [--channel C]:
// an audio file read as a trace, with the capture's estimate and the fine measurement of
// its strongest tone; the nearest note to it, a row for each window of a series, and the
// channel measured.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audiofile/audio_import.h"
#include "base/number_text.h"
#include "cli/channel_choice.h"
#include "cli/commands.h"
#include "formula/formula_lock.h"
#include "measure/figure_text.h"
#include "measure/fine_frequency.h"
#include "measure/frequency_estimate.h"
#include "measure/notes.h"
#include "persist/scala_file.h"
#include "tuning/nearest_degree.h"

namespace veltrano {

namespace {

// Shorter windows hold too few samples for the fit.
constexpr std::size_t kMinWindowSamples = 64;

// The measure command's parsed options, bound in addMeasureCommand and read by measure.
struct MeasureRequest {
    std::string path;
    bool json = false;
    std::string reference;  // the formula of La4's pitch; empty for none
    // Zero means no series. The option check refuses zero and negative values.
    double seriesSeconds = 0.0;
    std::string channel = "best";
    // Opened by openScale; a failure ends the command with exit code 1.
    std::string scale;  // a .scl file or a built-in tuning: the nearest degree is named too
};

// The nearest degree of the scale against which a measurement is read.
struct ScaleReading {
    // The file name shown in the text output; any directory is stripped.
    std::string name;
    // Built from the scale and its anchor, which follows the reference when --reference is given.
    DegreeLocator locator;
};

// Only a measured frequency has a nearest degree, so an unmeasured estimate gives no reading.
std::optional<DegreeReading> degreeOf(const FineEstimate& fine, const ScaleReading& scale) {
    return fine.measured() ? nearestDegree(scale.locator, fine.frequency) : std::nullopt;
}

// The cents to the decimals the measurement's uncertainty allows.
std::string degreeLine(const FineEstimate& fine, const ScaleReading& scale) {
    const std::optional<DegreeReading> d = degreeOf(fine, scale);
    if (!d) return "nessuno";
    // A frequency error becomes cents as 1200/ln2 · u/f. For example, 440 Hz ± 0.01 Hz gives
    // 1731.23 · 0.01 / 440 ≈ 0.039 cents, and figureDecimals turns that into the decimals shown.
    const double centsUncertainty = 1200.0 / std::log(2.0) * fine.uncertainty / fine.frequency;
    return degreeReadingText(*d, figureDecimals(centsUncertainty));
}

// The notes the text output shows, in its order: the reader's (a file cut to the bound),
// then why the fine measurement has no figure, or its warning.
std::vector<std::string> notesOf(const ImportedAudio& audio, const FineEstimate& fine) {
    std::vector<std::string> notes;
    if (!audio.message.empty()) notes.push_back(audio.message);
    if (!fine.measured()) notes.push_back(fine.message);
    if (!fine.warning.empty()) notes.push_back(fine.warning);
    return notes;
}

// The fine measurement's keys, and the nearest note's with a reference.
void putDegree(nlohmann::json& out, const FineEstimate& fine, const std::optional<ScaleReading>& scale) {
    // Without --scale no degree keys are written. With it, all four are always present, null when
    // nothing was measured.
    if (!scale) return;
    const std::optional<DegreeReading> d = degreeOf(fine, *scale);
    out["degree"] = d ? nlohmann::json(d->degree) : nlohmann::json(nullptr);
    out["degreeStep"] = d ? nlohmann::json(d->step) : nlohmann::json(nullptr);
    out["degreeName"] = d ? nlohmann::json(d->label) : nlohmann::json(nullptr);
    out["degreeCents"] = d ? nlohmann::json(d->cents) : nlohmann::json(nullptr);
}

// Used for the whole trace and for each series row alike. "partial" appears only above 1, and
// "note" and "cents" only with a reference, null when nothing was measured.
void putFine(nlohmann::json& out, const FineEstimate& fine, std::optional<double> reference) {
    out["fine"] = fine.measured() ? nlohmann::json(fine.frequency) : nlohmann::json(nullptr);
    out["uncertainty"] = fine.measured() ? nlohmann::json(fine.uncertainty) : nlohmann::json(nullptr);
    if (fine.partial > 1) out["partial"] = fine.partial;
    if (!fine.warning.empty()) out["warning"] = fine.warning;
    if (!reference) return;
    const std::optional<NearestNote> note = fine.measured() ? nearestNote(fine.frequency, *reference) : std::nullopt;
    out["note"] = note ? nlohmann::json(note->name) : nlohmann::json(nullptr);
    out["cents"] = note ? nlohmann::json(note->cents) : nlohmann::json(nullptr);
}

// The text form of the nearest note, or "nessuna" when the estimate has no frequency.
std::string noteLine(const FineEstimate& fine, double reference) {
    const std::optional<NearestNote> note = fine.measured() ? nearestNote(fine.frequency, reference) : std::nullopt;
    return note ? nearestNoteText(*note) : std::string("nessuna");
}

int measure(const MeasureRequest& q) {
    std::optional<double> reference;
    bool referenceTrigger = false;  // the reference divided by zero (N : 0 = N), as a lock notes
    if (!q.reference.empty()) {
        // The reference's hz and its division-by-zero flag both come from this one reading of the
        // formula.
        const ReferencePitch pitch = readReferencePitch(q.reference);
        reference = pitch.hz;
        referenceTrigger = pitch.zeroDivTrigger;
    }
    std::optional<ScaleReading> scale;
    if (!q.scale.empty()) {
        const ScalaRead read = openScale(q.scale);
        if (!read.ok) {
            std::cerr << q.scale << ": " << read.message << '\n';
            return 1;
        }
        // La4 is passed as the exact fraction of the reference formula, so the scale's anchor
        // follows it. Without --reference the anchor is left to defaultAnchor.
        const std::optional<BigFraction> la4 = q.reference.empty() ? std::nullopt : std::optional(lockFormula(q.reference).fraction);
        scale = ScaleReading{std::filesystem::path(q.scale).filename().string(),
                             DegreeLocator::of(read.scale, defaultAnchor(read.scale, la4))};
    }
    // The channels apart cost their memory only when one of them may be measured.
    const ImportedAudio audio =
        readAudioFile(q.path, q.channel == "mix" ? ChannelLayout::Mixed : ChannelLayout::MixedAndApart);
    // Exit codes: 1 for an unreadable file or scale, 2 for a series window too short, 0 otherwise.
    if (!audio.ok) {
        std::cerr << audio.message << '\n';
        return 1;
    }
    std::size_t window = 0;
    if (q.seriesSeconds > 0.0) {
        // The window is the duration times the rate, rounded. The cap of 1e15 keeps a huge
        // --series inside size_t. For example, 0.5 s at 48000 Hz gives 24000 samples, while 0.001
        // s gives 48 and is refused below 64.
        window = static_cast<std::size_t>(std::llround(std::min(q.seriesSeconds * static_cast<double>(audio.rate), 1e15)));
        if (window < kMinWindowSamples) {
            std::cerr << "Errore: --series: una finestra di " << numberText(q.seriesSeconds) << " s a " << audio.rate
                      << " Hz tiene " << window << " campioni, ne servono almeno " << kMinWindowSamples << ".\n";
            return 2;
        }
    }
    const Chosen chosen = chooseChannel(audio, q.channel);
    const std::vector<float>& trace = *chosen.trace;
    const FineEstimate& fine = chosen.fine;
    // A file of NaN and infinities has no estimate: its DFT would name its lowest bin.
    const bool anyValid = anyFiniteSample(trace);
    // The coarse estimate runs on the same chosen trace as the fine one.
    const double estimate = anyValid ? estimateFrequency(trace, audio.rate) : 0.0;
    std::vector<FineEstimate> series;
    // Windows tile the trace from its start without overlap, and the last may be shorter. For
    // example, 10 s at 48000 Hz in 3 s windows start at samples 0, 144000, 288000 and 432000, the
    // last holding 48000. Each window is copied into its own vector for the fine measurement.
    for (std::size_t start = 0; window > 0 && start < trace.size(); start += window) {
        const auto first = trace.begin() + static_cast<std::ptrdiff_t>(start);
        const auto last = trace.begin() + static_cast<std::ptrdiff_t>(std::min(trace.size(), start + window));
        series.push_back(measureFineFrequency(std::vector<float>(first, last), audio.rate));
    }
    const auto startOf = [&](std::size_t row) {
        // A row's start is computed from the window in samples, so it reflects the rounded length
        // rather than the seconds asked.
        return static_cast<double>(row * window) / static_cast<double>(audio.rate);
    };
    const bool stereo = audio.channelCount > 1;
    if (q.json) {
        nlohmann::json out;
        out["rate"] = audio.rate;
        out["samples"] = trace.size();
        out["dropped"] = fine.droppedSamples;
        out["estimate"] = anyValid ? nlohmann::json(estimate) : nlohmann::json();
        putFine(out, fine, reference);
        putDegree(out, fine, scale);
        // "message" keeps a single note: the reader's when measured, otherwise why nothing was
        // measured. "messages" carries the full list from notesOf.
        out["message"] = fine.measured() ? audio.message : fine.message;  // one note, as before the list
        out["messages"] = notesOf(audio, fine);
        if (stereo) out["channel"] = chosen.channel;
        if (reference) out["reference"] = *reference;
        if (reference && referenceTrigger) out["referenceZeroDivTrigger"] = true;
        // "series" is written only when --series was given, possibly as an empty array for an
        // empty trace.
        if (window > 0) {
            out["series"] = nlohmann::json::array();
            for (std::size_t row = 0; row < series.size(); ++row) {
                nlohmann::json r;
                r["start"] = startOf(row);
                putFine(r, series[row], reference);
                putDegree(r, series[row], scale);
                out["series"].push_back(std::move(r));
            }
        }
        std::cout << out.dump() << '\n';
        return 0;
    }
    // The text output follows the JSON's order: reader note, sample count, channel, estimates,
    // warning, note, degree, then the series.
    if (!audio.message.empty()) std::cout << audio.message << '\n';
    std::cout << "Campioni: " << trace.size() << " a " << audio.rate << " Hz\n";
    if (stereo) std::cout << "Canale: " << channelName(chosen.channel) << '\n';
    std::cout << "Frequenza stimata input: " << (anyValid ? fixedText(estimate, 6) + " Hz" : std::string(kNoValidSampleText))
              << '\n'
              << fineEstimateText(fine) << '\n';
    if (!fine.warning.empty()) std::cout << fine.warning << '\n';
    if (reference) {
        std::cout << "Nota (La4 = " << numberText(*reference) << " Hz" << (referenceTrigger ? ", Trigger N:0=N rilevato!" : "")
                  << "): " << noteLine(fine, *reference) << '\n';
    }
    if (scale) std::cout << "Grado (" << scale->name << "): " << degreeLine(fine, *scale) << '\n';
    if (window > 0) {
        std::cout << "Serie di finestre da " << numberText(q.seriesSeconds) << " s:\n";
        for (std::size_t row = 0; row < series.size(); ++row) {
            const FineEstimate& e = series[row];
            // A row shows the reason in place of a figure when that window was not measured. Note
            // and degree follow only for measured rows.
            std::cout << "  " << fixedText(startOf(row), 3) << " s  " << (e.measured() ? fineFigureText(e) : e.message);
            if (reference && e.measured()) std::cout << "  " << noteLine(e, *reference);
            if (scale && e.measured()) std::cout << "  " << degreeLine(e, *scale);
            // A window's full warning is shortened to a fixed tag so each row stays on one line.
            if (!e.warning.empty()) std::cout << "  (residuo non bianco)";
            std::cout << '\n';
        }
    }
    return 0;
}

}  // namespace

void addMeasureCommand(CLI::App& app, int& exitCode) {
    CLI::App* cmd = app.add_subcommand("measure", "Frequenza di un file audio: stima della cattura e stima fine.");
    // Shared so CLI11's bindings and the callback keep the request alive after this function
    // returns.
    auto q = std::make_shared<MeasureRequest>();
    cmd->add_option("FILE", q->path, "Il file audio (WAV, FLAC, OGG...)")->required();
    cmd->add_flag("--json", q->json,
                  "Risultato in JSON: rate, samples, dropped, estimate, fine, uncertainty, message, messages; "
                  "warning, partial, channel, note, cents, reference, referenceZeroDivTrigger, degree, degreeStep, "
                  "degreeName, degreeCents, series quando servono");
    cmd->add_option("--scale", q->scale,
                    "Una scala .scl (o un temperamento incluso): il grado più vicino e i cent, "
                    "col Do4 a La4 * 2^(-9/12)");
    cmd->add_option("--reference", q->reference, "La formula del La4 di riferimento (es. 440 o 432): nota e cent")
        ->check(lengthCheck("La formula"))
        ->check([](const std::string& formula) {
            std::string refusal;
            return referencePitch(formula, refusal) ? std::string() : refusal;
        });
    addFiniteOption(cmd, "--series", q->seriesSeconds, "Misura finestre consecutive di tanti secondi, una riga ciascuna")
        ->check([](const std::string& text) {
            double seconds = 0.0;
            // Positive seconds pass this check, and a parsed zero or negative value is refused
            // with the reason.
            if (!CLI::detail::lexical_cast(text, seconds) || seconds > 0.0) return std::string();
            return text + ": ogni finestra deve durare più di zero secondi.";
        });
    addChannelOption(cmd, q->channel);
    // The callback runs after parsing and every check, and stores measure's exit code where the
    // caller reads it.
    cmd->callback([q, &exitCode] { exitCode = measure(*q); });
}

}  // namespace veltrano
