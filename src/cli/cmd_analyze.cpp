// SPDX-License-Identifier: GPL-3.0-or-later
// veltrano-cli analyze FILE [--fundamental FORMULA] [--harmonics N] [--band LOW:HIGH]
// [--channel C] [--json] [--imd smpte|ccif]: a recorded tone's level, harmonics, THD, THD+N,
// SINAD, SNR, noise floor, DC and ENOB; with --imd also the twin-tone intermodulation.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audiofile/audio_import.h"
#include "base/number_text.h"
#include "cli/channel_choice.h"
#include "cli/commands.h"
#include "cli/figure_out.h"
#include "cli/number_list.h"
#include "formula/formula_lock.h"
#include "measure/analysis.h"
#include "measure/analysis_text.h"
#include "measure/figure_text.h"

namespace veltrano {

namespace {

// The parsed command line. addAnalyzeCommand binds CLI11's options into one shared instance, and
// analyze reads it once parsing has run the checks.
struct AnalyzeRequest {
    std::string path;
    bool json = false;
    std::string fundamental;  // a formula; empty to measure it
    // The last harmonic order analysed; the option check holds it to 2..kMaxHarmonics.
    int harmonics = kDefaultHarmonics;
    std::string band;  // "LOW:HIGH"; empty for the default
    // "best" lets chooseChannel measure every candidate trace and keep the strongest tone.
    std::string channel = "best";
    std::string imd;  // "smpte", "ccif" or empty
};

// "LOW:HIGH" as two frequencies, LOW below HIGH; "" or the reason.
std::string readBand(const std::string& text, double& low, double& high) {
    // Exactly two colon-separated numbers are wanted. LOW may be zero but not negative, and the
    // negated less-than also refuses NaN and equal bounds, e.g. "20:20" or "-5:100". The outputs
    // are written only on success.
    const std::optional<std::vector<double>> v = colonNumbers(text, 2);
    if (!v || (*v)[0] < 0.0 || !((*v)[0] < (*v)[1])) return text + ": la banda si scrive BASSA:ALTA in Hz, es. 20:20000.";
    low = (*v)[0];
    high = (*v)[1];
    return {};
}

// A figure in dB to `decimals`, or "n.d." where there is none.
// The decimals of a level whose standard deviation is `deviation` dB: 2 at most.
int levelDecimals(double deviation) {
    // The error is rounded up to one digit. For example, 0.02 dB doubles to 0.04, -log10 gives
    // 1.40 and ceil gives 2 decimals. 0.3 dB gives 0.6 and 1 decimal, and 1 dB gives 2, -0.30 and
    // so 0. Zero, negative or NaN deviations skip the logarithm and keep 2.
    if (!(deviation > 0.0)) return 2;
    return std::clamp(static_cast<int>(std::ceil(-std::log10(2.0 * deviation))), 0, 2);
}

// Non-finite samples are read as silence, which the noise figures then hold.
std::string droppedNote(std::size_t dropped) {
    // Shared by the JSON notes and the text output so both word the count the same way.
    return std::to_string(dropped) + " campioni non finiti letti come silenzio: il rumore li comprende.";
}

// The JSON "messages" list, in the order the text output prints the same notes: the reader's note,
// why the tone has no measurement, the fine warning, the dropped samples, then an IMD failure.
std::vector<std::string> notesOf(const ImportedAudio& audio, const ToneAnalysis& a, const std::optional<ImdAnalysis>& imd) {
    std::vector<std::string> notes;
    if (!audio.message.empty()) notes.push_back(audio.message);
    if (!a.measured()) notes.push_back(a.fine.message);
    if (!a.fine.warning.empty()) notes.push_back(a.fine.warning);
    if (a.fine.droppedSamples > 0) notes.push_back(droppedNote(a.fine.droppedSamples));
    if (imd && !imd->measured) notes.push_back("Intermodulazione: " + imd->message);
    return notes;
}

void printJson(const ImportedAudio& audio, const Chosen& chosen, const ToneAnalysis& a, const std::optional<ImdAnalysis>& imd,
               const std::vector<std::string>& notes) {
    nlohmann::json out;
    out["rate"] = audio.rate;
    out["samples"] = chosen.trace->size();
    // The channel key appears only for a multichannel file, where a choice was made.
    if (audio.channelCount > 1) out["channel"] = chosen.channel;
    const bool m = a.measured();
    // With no measured tone every figure is JSON null rather than a number.
    out["fundamental"] = m ? nlohmann::json(a.fine.frequency) : nlohmann::json(nullptr);
    out["uncertainty"] = m ? nlohmann::json(a.fine.uncertainty) : nlohmann::json(nullptr);
    out["level_dbfs"] = m ? jsonFigure(a.levelDbfs) : nullptr;
    out["harmonics"] = nlohmann::json::array();
    for (const HarmonicLine& h : a.harmonics) {
        out["harmonics"].push_back(
            {{"order", h.order}, {"frequency", h.frequency}, {"level_dbc", jsonFigure(h.levelDbc)}, {"phase", jsonFigure(h.phaseDeg)}});
    }
    // One table of key and figure keeps each of the eight figures under the same measured-or-null
    // rule.
    for (const auto& [key, value] : {std::pair{"thd_db", a.thdDb}, {"thd_percent", a.thdPercent}, {"thdn_db", a.thdnDb},
                                     {"sinad_db", a.sinadDb}, {"snr_db", a.snrDb}, {"noise_dbfs", a.noiseDbfs},
                                     {"dc", a.dc}, {"enob", a.enob}}) {
        out[key] = m ? jsonFigure(value) : nullptr;
    }
    // The noise band actually used, so a default band is reported too.
    out["band"] = m ? nlohmann::json::array({a.bandLow, a.bandHigh}) : nlohmann::json(nullptr);
    if (imd) {
        out["imd"] = {{"imd_db", imd->measured ? jsonFigure(imd->imdDb) : nullptr},
                      {"imd_percent", imd->measured ? jsonFigure(imd->imdPercent) : nullptr}};
    }
    out["messages"] = notes;
    std::cout << out.dump() << '\n';
}

// Prints the same content as printJson for a person. When the tone is not measured it stops after
// the reason, so no figure, IMD included, is printed.
void printText(const ImportedAudio& audio, const Chosen& chosen, const ToneAnalysis& a, const std::optional<ImdAnalysis>& imd) {
    if (!audio.message.empty()) std::cout << audio.message << '\n';
    std::cout << "Campioni: " << chosen.trace->size() << " a " << audio.rate << " Hz\n";
    if (audio.channelCount > 1) std::cout << "Canale: " << channelName(chosen.channel) << '\n';
    if (!a.measured()) {
        std::cout << "Fondamentale: " << a.fine.message << '\n';
        return;
    }
    // A zero uncertainty marks a fundamental given by --fundamental rather than measured, and it
    // is shown with "(data)" instead of a ± figure.
    std::cout << "Fondamentale: "
              << (a.fine.uncertainty > 0.0 ? fineFigureText(a.fine) : numberText(a.fine.frequency) + " Hz (data)") << '\n';
    if (!a.fine.warning.empty()) std::cout << a.fine.warning << '\n';
    if (a.fine.droppedSamples > 0) std::cout << droppedNote(a.fine.droppedSamples) << '\n';
    std::cout << "Livello: " << figureOut(a.levelDbfs, 2) << " dBFS\n";
    if (!a.harmonics.empty()) std::cout << "Armoniche (livello, fase rispetto alla fondamentale):\n";
    for (const HarmonicLine& h : a.harmonics) {
        std::cout << "  " << h.order << "  " << fixedText(h.frequency, 3) << " Hz  ";
        // Below three deviations of the noise, a harmonic's level and phase are the noise's.
        if (!(h.uncertaintyDb < 20.0 / std::log(10.0) / 3.0)) {
            // The limit is 20/ln10/3, about 2.9 dB. At or above it, or at NaN, the amplitude's
            // relative deviation reaches one third, so the level would not be told apart from
            // noise.
            std::cout << "sotto il rumore\n";
            continue;
        }
        // The level's decimals follow its own uncertainty, while the phase is always to one
        // decimal.
        std::cout << figureOut(h.levelDbc, levelDecimals(h.uncertaintyDb)) << " dBc  " << signlessZeroText(h.phaseDeg, 1) << "°\n";
    }
    std::cout << "THD: " << figureOut(a.thdDb, 2) << " dB (" << percentText(a.thdPercent) << " %)\n"
              << "THD+N: " << figureOut(a.thdnDb, 1) << " dB (banda " << numberText(a.bandLow) << "-" << numberText(a.bandHigh)
              << " Hz)\n"
              << "SINAD: " << figureOut(a.sinadDb, 1) << " dB\n"
              << "SNR: " << figureOut(a.snrDb, 1) << " dB\n"
              << "Rumore: " << figureOut(a.noiseDbfs, 1) << " dBFS\n"
              << "DC: " << signlessZeroText(a.dc, 6) << '\n'
              << "ENOB: " << figureOut(a.enob, 1) << " bit\n";
    // IMD prints its figure, or the reason it has none.
    if (imd) {
        std::cout << "IMD: " << (imd->measured ? figureOut(imd->imdDb, 2) + " dB (" + percentText(imd->imdPercent) + " %)" : imd->message)
                  << '\n';
    }
}

// Runs once CLI11 has parsed and checked every option. Because the formula and band already passed
// their checks, the refusal text and readBand's result go unused here.
int analyze(const AnalyzeRequest& q) {
    AnalysisOptions options;
    if (!q.fundamental.empty()) {
        std::string refusal;
        options.fundamentalHz = referencePitch(q.fundamental, refusal);
    }
    options.harmonics = q.harmonics;
    if (!q.band.empty()) readBand(q.band, options.bandLow, options.bandHigh);
    // "mix" asks the reader for the mixed trace only. Any other choice also keeps the channels
    // apart for chooseChannel.
    const ImportedAudio audio =
        readAudioFile(q.path, q.channel == "mix" ? ChannelLayout::Mixed : ChannelLayout::MixedAndApart);
    // An unreadable file is the only failure, exiting 1 with the reader's message on stderr.
    if (!audio.ok) {
        std::cerr << audio.message << '\n';
        return 1;
    }
    const Chosen chosen = chooseChannel(audio, q.channel);
    // options.measured points into chosen, so chosen must outlive the analyzeTone call.
    options.measured = &chosen.fine;
    const ToneAnalysis a = analyzeTone(*chosen.trace, audio.rate, options);
    std::optional<ImdAnalysis> imd;
    // The IMD runs on the same chosen trace, and any value the check let through other than
    // "smpte" selects CCIF.
    if (!q.imd.empty()) imd = analyzeImd(*chosen.trace, audio.rate, q.imd == "smpte" ? ImdKind::Smpte : ImdKind::Ccif);
    if (q.json) {
        printJson(audio, chosen, a, imd, notesOf(audio, a, imd));
    } else {
        printText(audio, chosen, a, imd);
    }
    return 0;
}

}  // namespace

void addAnalyzeCommand(CLI::App& app, int& exitCode) {
    CLI::App* cmd =
        app.add_subcommand("analyze", "Distorsione e rumore di un tono registrato: armoniche, THD, THD+N, SINAD, SNR.");
    // The request is shared so the option bindings and the callback outlive this function.
    // exitCode must outlive the parse, since the callback writes it.
    auto q = std::make_shared<AnalyzeRequest>();
    cmd->add_option("FILE", q->path, "Il file audio (WAV, FLAC, OGG...)")->required();
    cmd->add_flag("--json", q->json,
                  "Risultato in JSON: fundamental, level_dbfs, harmonics, thd_db, thd_percent, thdn_db, sinad_db, snr_db, "
                  "noise_dbfs, dc, enob, messages");
    cmd->add_option("--fundamental", q->fundamental, "La formula della fondamentale (es. 997): non misurata")
        ->check(lengthCheck("La formula"))
        ->check([](const std::string& formula) {
            std::string refusal;
            return referencePitch(formula, refusal) ? std::string() : refusal;
        });
    cmd->add_option("--harmonics", q->harmonics, "L'ultima armonica considerata, 2..100 (predefinito 10)")
        ->check(CLI::Range(2, kMaxHarmonics));
    cmd->add_option("--band", q->band, "La banda del rumore BASSA:ALTA in Hz (predefinita 20:20000)")->check([](const std::string& text) {
        double low = 0.0;
        double high = 0.0;
        // The parsed bounds are discarded; only the refusal text matters to the check.
        return readBand(text, low, high);
    });
    addChannelOption(cmd, q->channel);
    cmd->add_option("--imd", q->imd, "Intermodulazione a due toni: smpte (60 Hz + 7 kHz) o ccif (19 + 20 kHz)")
        ->check(CLI::IsMember({"smpte", "ccif"}));
    cmd->callback([q, &exitCode] { exitCode = analyze(*q); });
}

}  // namespace veltrano
