// SPDX-License-Identifier: GPL-3.0-or-later
// veltrano-cli measure FILE [--json]: an audio file read as a trace, with the capture's
// estimate and the fine measurement of its strongest tone.
#include <nlohmann/json.hpp>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "audiofile/audio_import.h"
#include "cli/commands.h"
#include "generator/generator_state.h"
#include "base/number_text.h"
#include "measure/fine_frequency.h"
#include "measure/frequency_estimate.h"

namespace veltrano {

namespace {

// The notes the text output shows, in its order: the reader's (a file cut to the bound),
// then why the fine measurement has no figure, or its warning.
std::vector<std::string> notesOf(const ImportedAudio& audio, const FineEstimate& fine) {
    std::vector<std::string> notes;
    if (!audio.message.empty()) notes.push_back(audio.message);
    if (!fine.measured()) notes.push_back(fine.message);
    if (!fine.warning.empty()) notes.push_back(fine.warning);
    return notes;
}

int measure(const std::string& path, bool json) {
    const ImportedAudio audio = readAudioFile(path);
    if (!audio.ok) {
        std::cerr << audio.message << '\n';
        return 1;
    }
    const double estimate = estimateFrequency(audio.samples, audio.rate);
    const FineEstimate fine = measureFineFrequency(audio.samples, audio.rate);
    if (json) {
        nlohmann::json out;
        out["rate"] = audio.rate;
        out["samples"] = audio.samples.size();
        out["dropped"] = fine.droppedSamples;
        out["estimate"] = estimate;
        out["fine"] = fine.measured() ? nlohmann::json(fine.frequency) : nlohmann::json(nullptr);
        out["uncertainty"] = fine.measured() ? nlohmann::json(fine.uncertainty) : nlohmann::json(nullptr);
        if (fine.partial > 1) out["partial"] = fine.partial;
        if (!fine.warning.empty()) out["warning"] = fine.warning;
        out["message"] = fine.measured() ? audio.message : fine.message;  // one note, as before the list
        out["messages"] = notesOf(audio, fine);
        std::cout << out.dump() << '\n';
        return 0;
    }
    if (!audio.message.empty()) std::cout << audio.message << '\n';
    std::cout << "Campioni: " << audio.samples.size() << " a " << audio.rate << " Hz\n"
              << "Frequenza stimata input: " << fixedText(estimate, 6) << " Hz\n"
              << fineEstimateText(fine) << '\n';
    if (!fine.warning.empty()) std::cout << fine.warning << '\n';
    return 0;
}

}  // namespace

void addMeasureCommand(CLI::App& app, int& exitCode) {
    CLI::App* cmd = app.add_subcommand("measure", "Frequenza di un file audio: stima della cattura e stima fine.");
    auto path = std::make_shared<std::string>();
    auto json = std::make_shared<bool>(false);
    cmd->add_option("FILE", *path, "Il file audio (WAV, FLAC, OGG...)")->required();
    cmd->add_flag("--json", *json, "Risultato in JSON: rate, samples, dropped, estimate, fine, uncertainty, message, messages");
    cmd->callback([path, json, &exitCode] { exitCode = measure(*path, *json); });
}

}  // namespace veltrano
