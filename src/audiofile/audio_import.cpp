// SPDX-License-Identifier: GPL-3.0-or-later
// Reading an audio file into a trace: libsndfile decodes it, the channels are averaged
// into one, and the capture's bound (one hour at the file's rate, never more than one
// hour at 48000 Hz) holds the length.
#include "audiofile/audio_import.h"

#include <sndfile.h>

#include <algorithm>
#include <memory>
#include <new>

#include "generator/generator_state.h"

namespace veltrano {

namespace {

// The capture's own bounds (see AudioInputDevice).
constexpr std::uint64_t kMaxSeconds = 3600;  // a capture's own limit: one hour at its rate
constexpr sf_count_t kReadFrames = 1 << 15;

struct SndfileClose {
    void operator()(SNDFILE* f) const { sf_close(f); }
};

ImportedAudio failure(const char* message) {
    ImportedAudio a;
    a.message = message;
    return a;
}

}  // namespace

ImportedAudio readAudioFile(const std::string& path) {
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndfileClose> file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file || info.channels <= 0 || info.samplerate <= 0) {
        return failure("File audio non leggibile: formato sconosciuto, file vuoto o danneggiato.");
    }
    const auto rate = static_cast<std::uint64_t>(info.samplerate);
    const std::uint64_t limit = std::min(rate * kMaxSeconds, kMaxTraceSamples);
    const auto channels = static_cast<std::size_t>(info.channels);
    ImportedAudio a;
    a.rate = rate;
    try {
        if (info.frames > 0) a.samples.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(limit, info.frames)));
        std::vector<float> block(static_cast<std::size_t>(kReadFrames) * channels);
        while (a.samples.size() < limit) {
            const sf_count_t want = std::min<sf_count_t>(kReadFrames, static_cast<sf_count_t>(limit - a.samples.size()));
            const sf_count_t got = sf_readf_float(file.get(), block.data(), want);
            if (got <= 0) break;
            for (sf_count_t i = 0; i < got; ++i) {
                double sum = 0.0;
                for (std::size_t c = 0; c < channels; ++c) sum += block[static_cast<std::size_t>(i) * channels + c];
                a.samples.push_back(static_cast<float>(sum / static_cast<double>(channels)));
            }
        }
    } catch (const std::bad_alloc&) {
        return failure("Memoria insufficiente: il file audio non entra nel Generatore.");
    }
    if (a.samples.empty()) return failure("Il file audio non contiene campioni leggibili.");
    a.ok = true;
    // libsndfile takes a cut-off file's length from the bytes present, so such a file
    // gives what it holds; only the capture's bound is reported.
    if (a.samples.size() >= limit && static_cast<std::uint64_t>(std::max<sf_count_t>(info.frames, 0)) > limit) {
        a.message = "File audio troncato: raggiunta la durata massima (un'ora, al massimo 172 800 000 campioni).";
    }
    return a;
}

}  // namespace veltrano
