// SPDX-License-Identifier: GPL-3.0-or-later
// Reading an audio file into a trace: libsndfile decodes it, the channels are averaged
// into one, and the capture's bound (one hour at the file's rate, never more than one
// hour at 48000 Hz) holds the length.
#include "audiofile/audio_import.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Closes the descriptor libsndfile reads from, after the SNDFILE is gone.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

constexpr const char* kUnreadableMessage = "File audio non leggibile: formato sconosciuto, file vuoto o danneggiato.";

ImportedAudio failure(const char* message) {
    ImportedAudio a;
    a.message = message;
    return a;
}

}  // namespace

ImportedAudio readAudioFile(const std::string& path) {
    // Non-blocking, so that opening a named pipe returns at once and fstat can refuse it;
    // the same descriptor is then read, so what was checked is what is decoded.
    Descriptor source{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (source.fd < 0) return failure(kUnreadableMessage);
    struct stat st {};
    if (::fstat(source.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return failure("File audio non leggibile: serve un file regolare, non una cartella, una pipe o un dispositivo.");
    }
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndfileClose> file(sf_open_fd(source.fd, SFM_READ, &info, SF_FALSE));
    if (!file || info.channels <= 0 || info.samplerate <= 0) return failure(kUnreadableMessage);
    const auto rate = static_cast<std::uint64_t>(info.samplerate);
    const std::uint64_t limit = rate > kMaxTraceSamples / kMaxSeconds ? kMaxTraceSamples : rate * kMaxSeconds;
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
