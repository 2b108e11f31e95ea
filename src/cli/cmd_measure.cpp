// SPDX-License-Identifier: GPL-3.0-or-later
// veltrano-cli measure FILE [--json] [--channel C]: an audio file read as a trace, with the
// capture's estimate and the fine measurement of its strongest tone, and the channel
// measured.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "audiofile/audio_import.h"
#include "base/number_text.h"
#include "cli/commands.h"
#include "measure/fine_frequency.h"
#include "measure/frequency_estimate.h"

namespace veltrano {

namespace {

struct MeasureRequest {
    std::string path;
    bool json = false;
    std::string channel = "best";
};

const char* channelName(const std::string& key) {
    if (key == "left") return "sinistro";
    if (key == "right") return "destro";
    return "mix";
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

// The fine measurement's keys.
void putFine(nlohmann::json& out, const FineEstimate& fine) {
    out["fine"] = fine.measured() ? nlohmann::json(fine.frequency) : nlohmann::json(nullptr);
    out["uncertainty"] = fine.measured() ? nlohmann::json(fine.uncertainty) : nlohmann::json(nullptr);
    if (fine.partial > 1) out["partial"] = fine.partial;
    if (!fine.warning.empty()) out["warning"] = fine.warning;
}

// The trace to measure: the one channel asked for, or of the mix and the first two
// channels the one whose tone stands strongest above its noise.
struct Chosen {
    const std::vector<float>* trace = nullptr;
    std::string channel;  // "left", "right" or "mix"
    FineEstimate fine;
};

Chosen chooseChannel(const ImportedAudio& audio, const std::string& asked) {
    std::vector<std::pair<std::string, const std::vector<float>*>> candidates = {{"mix", &audio.samples}};
    if (audio.channels.size() >= 2) {
        candidates.emplace_back("left", &audio.channels[0]);
        candidates.emplace_back("right", &audio.channels[1]);
    }
    if (asked != "best") {
        const auto it = std::find_if(candidates.begin(), candidates.end(), [&](const auto& c) { return c.first == asked; });
        // A mono file has one channel: left, right and the mix are the same.
        const auto& [name, trace] = it == candidates.end() ? candidates.front() : *it;
        return {trace, name, measureFineFrequency(*trace, audio.rate)};
    }
    std::vector<FineEstimate> estimates;
    for (const auto& candidate : candidates) estimates.push_back(measureFineFrequency(*candidate.second, audio.rate));
    const std::size_t best = strongestEstimate(estimates);
    return {candidates[best].second, candidates[best].first, estimates[best]};
}

int measure(const MeasureRequest& q) {
    // The channels apart cost their memory only when one of them may be measured.
    const ImportedAudio audio =
        readAudioFile(q.path, q.channel == "mix" ? ChannelLayout::Mixed : ChannelLayout::MixedAndApart);
    if (!audio.ok) {
        std::cerr << audio.message << '\n';
        return 1;
    }
    const Chosen chosen = chooseChannel(audio, q.channel);
    const std::vector<float>& trace = *chosen.trace;
    const FineEstimate& fine = chosen.fine;
    const double estimate = estimateFrequency(trace, audio.rate);
    const bool stereo = audio.channelCount > 1;
    if (q.json) {
        nlohmann::json out;
        out["rate"] = audio.rate;
        out["samples"] = trace.size();
        out["dropped"] = fine.droppedSamples;
        out["estimate"] = estimate;
        putFine(out, fine);
        out["message"] = fine.measured() ? audio.message : fine.message;  // one note, as before the list
        out["messages"] = notesOf(audio, fine);
        if (stereo) out["channel"] = chosen.channel;
        std::cout << out.dump() << '\n';
        return 0;
    }
    if (!audio.message.empty()) std::cout << audio.message << '\n';
    std::cout << "Campioni: " << trace.size() << " a " << audio.rate << " Hz\n";
    if (stereo) std::cout << "Canale: " << channelName(chosen.channel) << '\n';
    std::cout << "Frequenza stimata input: " << fixedText(estimate, 6) << " Hz\n" << fineEstimateText(fine) << '\n';
    if (!fine.warning.empty()) std::cout << fine.warning << '\n';
    return 0;
}

}  // namespace

void addMeasureCommand(CLI::App& app, int& exitCode) {
    CLI::App* cmd = app.add_subcommand("measure", "Frequenza di un file audio: stima della cattura e stima fine.");
    auto q = std::make_shared<MeasureRequest>();
    cmd->add_option("FILE", q->path, "Il file audio (WAV, FLAC, OGG...)")->required();
    cmd->add_flag("--json", q->json,
                  "Risultato in JSON: rate, samples, dropped, estimate, fine, uncertainty, message, messages; "
                  "warning, partial, channel quando servono");
    cmd->add_option("--channel", q->channel, "left, right, mix o best (il canale col tono più forte; predefinito)")
        ->check([](const std::string& text) {
            return text == "left" || text == "right" || text == "mix" || text == "best"
                       ? std::string()
                       : "canale \"" + text + "\" sconosciuto: scegli left, right, mix o best.";
        });
    cmd->callback([q, &exitCode] { exitCode = measure(*q); });
}

}  // namespace veltrano
