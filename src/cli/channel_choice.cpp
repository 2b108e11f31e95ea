// SPDX-License-Identifier: GPL-3.0-or-later
// Which trace of an audio file measure and analyze read.
#include "cli/channel_choice.h"

#include <algorithm>
#include <utility>

#include "measure/fine_frequency.h"

namespace veltrano {

// Any key other than "left" or "right" prints as "mix". That includes "best" and unknown text,
// though chooseChannel only ever stores "mix", "left" or "right" in Chosen::channel.
const char* channelName(const std::string& key) {
    if (key == "left") return "sinistro";
    if (key == "right") return "destro";
    return "mix";
}

Chosen chooseChannel(const ImportedAudio& audio, const std::string& asked) {
    // The mix is always candidate 0. A mono file, or a key that matches nothing, falls back to it.
    // Left and right are added only when the reader kept at least two channels apart.
    std::vector<std::pair<std::string, const std::vector<float>*>> candidates = {{"mix", &audio.samples}};
    if (audio.channels.size() >= 2) {
        candidates.emplace_back("left", &audio.channels[0]);
        candidates.emplace_back("right", &audio.channels[1]);
    }
    if (asked != "best") {
        const auto it = std::find_if(candidates.begin(), candidates.end(), [&](const auto& c) { return c.first == asked; });
        // A mono file has one channel: left, right and the mix are the same.
        const auto& [name, trace] = it == candidates.end() ? candidates.front() : *it;
        // The fine estimate is measured here on the one trace asked for.
        return {trace, name, measureFineFrequency(*trace, audio.rate)};
    }
    std::vector<FineEstimate> estimates;
    for (const auto& candidate : candidates) estimates.push_back(measureFineFrequency(*candidate.second, audio.rate));
    // "best" runs a fine measurement on every candidate, three on a stereo file, each over the
    // whole trace. The index strongestEstimate returns picks the trace, its name and its estimate
    // together.
    const std::size_t best = strongestEstimate(estimates);
    return {candidates[best].second, candidates[best].first, estimates[best]};
}

void addChannelOption(CLI::App* cmd, std::string& channel, const char* help) {
    cmd->add_option("--channel", channel, help)
        ->check([](const std::string& text) {
            return text == "left" || text == "right" || text == "mix" || text == "best"
                       ? std::string()
                       : "canale \"" + text + "\" sconosciuto: scegli left, right, mix o best.";
        });
}

}  // namespace veltrano
