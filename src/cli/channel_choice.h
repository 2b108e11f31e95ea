// SPDX-License-Identifier: GPL-3.0-or-later
// The trace a measuring subcommand reads from an audio file: the channel asked for, or of the
// mix and the first two channels the one whose tone stands strongest above its noise.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "audiofile/audio_import.h"
#include "measure/fine_estimate.h"

namespace veltrano {

struct Chosen {
    const std::vector<float>* trace = nullptr;
    std::string channel;  // "left", "right" or "mix"
    FineEstimate fine;
};

// `asked` is "left", "right", "mix" or "best".
Chosen chooseChannel(const ImportedAudio& audio, const std::string& asked);

// "sinistro", "destro" or "mix", as the text output names the channel.
const char* channelName(const std::string& key);

// The --channel option with its check, for measure, analyze and response; `help` says what
// "best" picks there.
void addChannelOption(CLI::App* cmd, std::string& channel,
                      const char* help = "left, right, mix o best (il canale col tono più forte; predefinito)");

}  // namespace veltrano
