// SPDX-License-Identifier: GPL-3.0-or-later
// Reading an audio file into a trace: libsndfile decodes it, the channels are averaged
// into one, the rate must lie within the tool's bounds, and the capture's bound (one hour at
// the file's rate, never more than one hour at 48000 Hz) holds the length. Memory follows
// the samples that arrive, not what the header claims.
#include "audiofile/audio_import.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "generator/generator_state.h"

namespace veltrano {

namespace {

// The capture's own bounds (see AudioInputDevice).
constexpr std::uint64_t kMaxSeconds = 3600;  // a capture's own limit: one hour at its rate
// One read block in bytes, whatever the channel count: 1024 channels read fewer frames
// at a time, not more memory.
constexpr std::size_t kReadBlockBytes = std::size_t{1} << 18;
// A stated length is believed, and reserved at once, only if the file's bytes could carry
// it: at most this many samples per byte, well past what lossy codecs reach on real sound.
// A denser file (long silence in FLAC) is still read whole, growing as it arrives.
constexpr std::uint64_t kMaxSamplesPerByte = 16;
// How much of the file's start is searched for a WAV "fmt " chunk (past "bext" and "JUNK").
constexpr std::size_t kWaveHeadBytes = std::size_t{1} << 16;

struct SndfileClose {
    void operator()(SNDFILE* f) const { sf_close(f); }
};

// The reader's own descriptor. libsndfile is handed a duplicate that it closes itself: a
// failed open closes the descriptor it was given even when told to keep it, and a second
// close here could hit a file another thread opened meanwhile under the same number.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

constexpr const char* kUnreadableMessage = "File audio non leggibile: formato sconosciuto, file vuoto o danneggiato.";

ImportedAudio failure(std::string message) {
    ImportedAudio a;
    a.message = std::move(message);
    return a;
}

bool rateWithinBounds(std::uint64_t rate) {
    return rate >= static_cast<std::uint64_t>(kMinSampleRate) && rate <= static_cast<std::uint64_t>(kMaxSampleRate);
}

std::string rateRefusal(std::uint64_t rate) {
    return "File audio non accettato: campionamento di " + std::to_string(rate) + " Hz fuori dai limiti (" +
           std::to_string(kMinSampleRate) + ".." + std::to_string(kMaxSampleRate) + " Hz).";
}

std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool tagIs(const unsigned char* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

// The rate in a RIFF or RF64 WAVE file's "fmt " chunk, from the file's first bytes.
// libsndfile refuses a rate of 0 or past 2^31 - 1 without saying which; this names it.
// wave = ("RIFF" | "RF64") size "WAVE" { id size body [pad] }
// "fmt " body = format(2) channels(2) rate(4) ...
std::optional<std::uint64_t> waveRate(const unsigned char* bytes, std::size_t size) {
    if (size < 12 || !(tagIs(bytes, "RIFF") || tagIs(bytes, "RF64")) || !tagIs(bytes + 8, "WAVE")) return std::nullopt;
    std::size_t at = 12;
    while (size - at >= 8) {
        const unsigned char* chunk = bytes + at;
        const std::uint64_t length = le32(chunk + 4);
        if (tagIs(chunk, "fmt ")) {
            if (length < 8 || size - at - 8 < 8) return std::nullopt;
            return le32(chunk + 12);
        }
        const std::uint64_t next = 8 + length + (length & 1);  // chunks are padded to even
        if (next > size - at) return std::nullopt;
        at += static_cast<std::size_t>(next);
    }
    return std::nullopt;
}

// Why libsndfile could not open the file: its WAV rate when that is out of bounds.
std::string openRefusal(int fd) {
    std::vector<unsigned char> head(kWaveHeadBytes);
    const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
    if (got <= 0) return kUnreadableMessage;
    const std::optional<std::uint64_t> rate = waveRate(head.data(), static_cast<std::size_t>(got));
    return rate && !rateWithinBounds(*rate) ? rateRefusal(*rate) : kUnreadableMessage;
}

// Room for `more` samples after those in `samples` (together at most `limit`): doubling, so
// that a file of unknown length costs at most twice its content, and never past `limit`.
void makeRoom(std::vector<float>& samples, std::size_t more, std::uint64_t limit) {
    const std::size_t need = samples.size() + more;
    if (need <= samples.capacity()) return;
    samples.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(std::max(2 * samples.capacity(), need), limit)));
}

}  // namespace

ImportedAudio readAudioFile(const std::string& path, ChannelLayout layout) {
    // Non-blocking, so that opening a named pipe returns at once and fstat can refuse it;
    // the same open file is then read (through a duplicate), so what was checked is what is decoded.
    Descriptor source{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (source.fd < 0) return failure(kUnreadableMessage);
    struct stat st {};
    if (::fstat(source.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return failure("File audio non leggibile: serve un file regolare, non una cartella, una pipe o un dispositivo.");
    }
    const int handed = ::fcntl(source.fd, F_DUPFD_CLOEXEC, 0);
    if (handed < 0) return failure(kUnreadableMessage);
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndfileClose> file(sf_open_fd(handed, SFM_READ, &info, SF_TRUE));
    if (!file) {
        try {
            return failure(openRefusal(source.fd));
        } catch (const std::bad_alloc&) {
            return failure(kUnreadableMessage);
        }
    }
    if (info.channels <= 0 || info.samplerate <= 0) return failure(kUnreadableMessage);
    const auto rate = static_cast<std::uint64_t>(info.samplerate);
    // A trace at a rate the tool cannot play would also be exported at it: refused here.
    if (!rateWithinBounds(rate)) return failure(rateRefusal(rate));
    const std::uint64_t limit = std::min(rate * kMaxSeconds, kMaxTraceSamples);
    const auto channels = static_cast<std::size_t>(info.channels);
    // libsndfile gives SF_COUNT_MAX for a length the file does not state.
    const auto fileBytes = static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0));
    const bool believable = info.frames > 0 && info.frames < SF_COUNT_MAX &&
                            static_cast<std::uint64_t>(info.frames) / kMaxSamplesPerByte <= fileBytes / channels;
    const std::size_t blockFrames = std::max<std::size_t>(1, kReadBlockBytes / (channels * sizeof(float)));
    ImportedAudio a;
    a.rate = rate;
    a.channelCount = channels;
    try {
        if (believable) a.samples.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(limit, info.frames)));
        if (layout == ChannelLayout::MixedAndApart && channels > 1) {
            a.channels.resize(channels);
            for (std::vector<float>& apart : a.channels) apart.reserve(a.samples.capacity());
        }
        std::vector<float> block(blockFrames * channels);
        while (a.samples.size() < limit) {
            const auto want = static_cast<sf_count_t>(std::min<std::uint64_t>(blockFrames, limit - a.samples.size()));
            const sf_count_t got = sf_readf_float(file.get(), block.data(), want);
            if (got <= 0) break;
            makeRoom(a.samples, static_cast<std::size_t>(got), limit);
            for (std::vector<float>& apart : a.channels) makeRoom(apart, static_cast<std::size_t>(got), limit);
            for (sf_count_t i = 0; i < got; ++i) {
                double sum = 0.0;
                for (std::size_t c = 0; c < channels; ++c) sum += block[static_cast<std::size_t>(i) * channels + c];
                a.samples.push_back(static_cast<float>(sum / static_cast<double>(channels)));
                for (std::size_t c = 0; c < a.channels.size(); ++c) {
                    a.channels[c].push_back(block[static_cast<std::size_t>(i) * channels + c]);
                }
            }
        }
        if (a.samples.empty()) return failure("Il file audio non contiene campioni leggibili.");
        // Only a frame actually read past the bound makes the file cut: a header may claim
        // more or less than it holds, or nothing.
        if (a.samples.size() >= limit && sf_readf_float(file.get(), block.data(), 1) > 0) {
            a.message = "File audio troncato: raggiunta la durata massima (un'ora, al massimo 172 800 000 campioni).";
        }
    } catch (const std::bad_alloc&) {
        return failure("Memoria insufficiente: il file audio non entra nel Generatore.");
    }
    a.ok = true;
    return a;
}

}  // namespace veltrano
