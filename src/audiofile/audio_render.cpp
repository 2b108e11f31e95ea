// SPDX-License-Identifier: GPL-3.0-or-later
// Rendering the output's stream to a file. Each of two workers keeps its own copy of the
// generator and takes every other chunk: the exact counter is moved to the chunk's first
// sample by seekSamples, and the binaural phase, a floating-point running sum in the
// generator, is replayed step by step so that every sample equals the one the sound
// output would have received at that position.
#include "audiofile/audio_render.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "bigmath/big_int.h"
#include "base/number_text.h"
#include "audio/pcm_sample.h"
#include "fileio/atomic_write.h"
#include "generator/end_fade.h"

namespace veltrano {

namespace {

constexpr std::size_t kChunkFrames = 1 << 16;
constexpr std::uint64_t kMaxLoopSeconds = 600;
// The generator at the lock's origin, playing, without the scope ring.
GeneratorState atOrigin(const GeneratorState& source) {
    GeneratorState g;
    g.mode = source.mode;
    g.source = source.source;
    if (source.mode == GeneratorMode::Fraction) {
        g.lockToFraction(source.numerator, source.denominator, source.sampleRate, source.source);
    } else if (source.mode == GeneratorMode::Sequence) {
        g.sampleRate = source.sampleRate;
        g.sequencePlayer = source.sequencePlayer;
        g.sequencePlayer.seek(0);
    } else {
        g.sampleRate = source.sampleRate;
        g.trace = source.trace;
    }
    g.gainFundamental = source.gainFundamental;
    g.gainOctave = source.gainOctave;
    g.gainFifth = source.gainFifth;
    g.gainPhi = source.gainPhi;
    g.phiRatio = source.phiRatio;
    g.binauralDeltaHz = source.binauralDeltaHz;
    g.waveform = source.waveform;
    g.setChord(source.chord());
    g.resetScope(0);
    return g;
}

// Moves a generator forward by `frames` exactly as that many nextSample calls would.
void skipFrames(GeneratorState& g, std::uint64_t frames) {
    if (frames == 0) return;
    if (g.binauralActive()) {
        for (std::uint64_t k = 0; k < frames; ++k) g.advanceBinaural();
    }
    g.seekSamples(static_cast<std::int64_t>(frames));
}

// Raised-cosine gain of frame i out of `total`, with `fade` frames at each end.
float fadeGain(std::uint64_t i, std::uint64_t total, std::uint64_t fade) {
    if (fade == 0) return 1.0f;
    return edgeFadeGain(std::min(i, total - 1 - i), fade);
}

bool usesPcm16(AudioFormat f) { return f == AudioFormat::Wav16 || f == AudioFormat::Flac; }

constexpr std::uint64_t kRiffMaxBytes = 0xFFFFFFFF;  // RIFF's 32-bit sizes
constexpr std::uint64_t kRf64MaxBytes = std::numeric_limits<std::int64_t>::max();  // libsndfile's sf_count_t
// Kept for the header in front of the data: libsndfile's largest WAV header here (float,
// with its fact and PEAK chunks) takes 88 bytes.
constexpr std::uint64_t kHeaderRoom = 4096;
constexpr std::uint64_t kFlacMaxFrames = (std::uint64_t{1} << 36) - 1;  // STREAMINFO's total samples
constexpr std::uint64_t kFlacMaxRate = 655350;                        // what libsndfile opens FLAC at

std::uint64_t bytesPerFrame(AudioFormat f) {
    switch (f) {
        case AudioFormat::Wav24:
            return 6;
        case AudioFormat::Float:
            return 8;
        case AudioFormat::Wav16:
        case AudioFormat::Flac:
            break;
    }
    return 4;
}

const char* formatName(AudioFormat f) {
    switch (f) {
        case AudioFormat::Wav16:
            return "WAV 16 bit";
        case AudioFormat::Wav24:
            return "WAV 24 bit";
        case AudioFormat::Float:
            return "WAV float";
        case AudioFormat::Flac:
            break;
    }
    return "FLAC";
}

int sndfileFormat(AudioFormat f, AudioContainer c) {
    const int container = c == AudioContainer::Flac ? SF_FORMAT_FLAC : c == AudioContainer::Rf64 ? SF_FORMAT_RF64 : SF_FORMAT_WAV;
    switch (f) {
        case AudioFormat::Wav24:
            return container | SF_FORMAT_PCM_24;
        case AudioFormat::Float:
            return container | SF_FORMAT_FLOAT;
        case AudioFormat::Wav16:
        case AudioFormat::Flac:
            break;
    }
    return container | SF_FORMAT_PCM_16;
}

// One chunk rendered and converted by a worker.
struct Chunk {
    std::uint64_t first = 0;
    std::size_t count = 0;
    std::vector<std::int16_t> pcm;
    std::vector<float> values;
    std::vector<float> made;  // a sequence's frames, interleaved, made a block at a time
};

void renderChunk(GeneratorState& g, Chunk& chunk, std::uint64_t total, std::uint64_t fade, const RenderOptions& o) {
    const bool pcm16 = usesPcm16(o.format);
    if (pcm16) {
        chunk.pcm.resize(2 * chunk.count);
    } else {
        chunk.values.resize(2 * chunk.count);
    }
    // A sequence's player makes a whole chunk at once, the same frames as one by one.
    const bool sequence = g.mode == GeneratorMode::Sequence;
    if (sequence) {
        chunk.made.resize(2 * chunk.count);
        g.sequencePlayer.render(chunk.made.data(), chunk.count);
    }
    for (std::size_t j = 0; j < chunk.count; ++j) {
        SamplePair s;
        if (sequence) {
            s.left = chunk.made[2 * j];
            s.right = chunk.made[2 * j + 1];
        } else {
            s = g.nextSample();
        }
        const float gain = fadeGain(chunk.first + j, total, fade);
        const float volume = gain == 1.0f ? o.volume : o.volume * gain;
        if (pcm16) {
            chunk.pcm[2 * j] = pcmFromSample(s.left, volume);
            chunk.pcm[2 * j + 1] = pcmFromSample(s.right, volume);
        } else {
            chunk.values[2 * j] = volume * s.left;
            chunk.values[2 * j + 1] = volume * s.right;
        }
    }
}

LoopLength refuse(std::string message) {
    LoopLength l;
    l.message = std::move(message);
    return l;
}

// A rate whose lengths in frames would not fit the counts (or the file's own field).
std::string rateOutOfRange(std::uint64_t rate) {
    return "Campionamento di " + std::to_string(rate) + " Hz fuori dai limiti: niente da esportare.";
}

}  // namespace

std::uint64_t framesForSeconds(double seconds, std::uint64_t rate) {
    // The product cannot wrap: too large a one is infinite, and both are refused here.
    const double frames = std::round(seconds * static_cast<double>(rate));
    if (!(frames >= 0.0) || frames >= 0x1p64) return 0;
    return static_cast<std::uint64_t>(frames);
}

AudioContainer audioContainer(AudioFormat format, std::uint64_t frames) {
    if (format == AudioFormat::Flac) return AudioContainer::Flac;
    return frames <= (kRiffMaxBytes - kHeaderRoom) / bytesPerFrame(format) ? AudioContainer::Riff : AudioContainer::Rf64;
}

std::string formatLimitRefusal(AudioFormat format, std::uint64_t frames, std::uint64_t rate) {
    if (format == AudioFormat::Flac && rate > kFlacMaxRate) {
        return "Campionamento di " + std::to_string(rate) + " Hz troppo alto per FLAC: al massimo " +
               std::to_string(kFlacMaxRate) + " Hz, niente da esportare.";
    }
    const std::uint64_t most =
        format == AudioFormat::Flac ? kFlacMaxFrames : (kRf64MaxBytes - kHeaderRoom) / bytesPerFrame(format);
    if (frames <= most) return {};
    // Whole seconds, rounded down: that many seconds asked for again fit.
    return "Durata troppo lunga per " + std::string(formatName(format)) + ": al massimo " +
           std::to_string(most / std::max<std::uint64_t>(rate, 1)) + " s a " + std::to_string(rate) + " Hz (" +
           std::to_string(most) + " campioni per canale), niente da esportare.";
}

bool parseAudioFormat(const std::string& text, AudioFormat& format) {
    const std::pair<const char*, AudioFormat> names[] = {
        {"wav16", AudioFormat::Wav16}, {"wav24", AudioFormat::Wav24}, {"float", AudioFormat::Float}, {"flac", AudioFormat::Flac}};
    for (const auto& [name, f] : names) {
        if (text == name) {
            format = f;
            return true;
        }
    }
    return false;
}

namespace {

// Samples until a counter advanced by p per sample modulo m is back where it started.
BigInt counterPeriod(const BigInt& p, const BigInt& m) {
    if (p.isZero()) return BigInt(1);
    BigInt period;
    BigInt remainder;
    m.divMod(BigInt::gcd(p, m), period, remainder);
    return period;
}

}  // namespace

LoopLength loopLength(const GeneratorState& g) {
    if (g.mode == GeneratorMode::Idle) return refuse("Nessun tono agganciato: niente da esportare.");
    const std::uint64_t rate = g.sampleRate == 0 ? 1 : g.sampleRate;
    BigInt period;
    if (g.mode == GeneratorMode::Sequence) {
        return refuse("Anello impossibile: una sequenza ha un inizio e una fine e non si ripete.");
    }
    if (g.mode == GeneratorMode::Trace) {
        // The trace plays round and round: its length is the period.
        period = BigInt(static_cast<std::int64_t>(g.trace.size()));
    } else {
        if (g.binauralActive()) {
            return refuse("Anello impossibile: lo scarto binaurale di " + fixedText(g.binauralDeltaHz, 2) +
                          " Hz si somma in virgola mobile a ogni campione e non torna mai esattamente al punto di "
                          "partenza, quindi il flusso non ha un periodo esatto (durerebbe all'infinito).");
        }
        if (g.gainPhi != 0.0f) {
            return refuse("Anello impossibile: la parziale \"Phi Aurea\" suona a φ volte la frequenza, un rapporto "
                          "irrazionale con la fondamentale, quindi il flusso non ha un periodo esatto (durerebbe "
                          "all'infinito).");
        }
        // The fundamental and the octave repeat when the counter does: after M / gcd(p, M)
        // samples, M = q x rate. The fifth, at 3/2 of the counter's cycles, after
        // 2M / gcd(3p, 2M); the stream after both.
        const BigInt p = g.numerator.sign < 0 ? g.numerator.negated() : g.numerator;
        const BigInt m = g.phaseModulus().sign < 0 ? g.phaseModulus().negated() : g.phaseModulus();
        if (m.isZero()) return refuse("Nessun tono agganciato: niente da esportare.");
        // A chord repeats when every voice heard does: voice a/b steps p a modulo m b.
        const Chord& chord = g.chord();
        for (std::size_t i = 0; i < chord.size(); ++i) {
            if (chord[i].approximate && chord[i].weight != 0.0f) {
                return refuse("Anello impossibile: la voce " + std::to_string(i + 1) + " dell'accordo (" +
                              chord[i].text + ") ha un rapporto irrazionale con il tono, quindi il flusso non ha "
                              "un periodo esatto (durerebbe all'infinito).");
            }
        }
        period = BigInt(1);
        const auto include = [&period](const BigInt& other) {
            BigInt quotient;
            BigInt remainder;
            period.divMod(BigInt::gcd(period, other), quotient, remainder);
            period = quotient.multiply(other);
        };
        const auto includeTone = [&](const BigInt& ratioNum, const BigInt& ratioDen) {
            const BigInt step = p.multiply(ratioNum.abs());
            const BigInt modulus = m.multiply(ratioDen.abs());
            include(counterPeriod(step, modulus));
            // The fifth runs at 3/2 of the tone's cycles.
            if (g.gainFifth != 0.0f) include(counterPeriod(step.multiplySmall(3), modulus.multiplySmall(2)));
        };
        if (chord.empty()) includeTone(BigInt(1), BigInt(1));
        for (const ChordVoice& voice : chord) {
            if (voice.weight != 0.0f) includeTone(voice.ratio.num, voice.ratio.den);
        }
    }
    std::int64_t limitFrames = 0;
    if (__builtin_mul_overflow(kMaxLoopSeconds, rate, &limitFrames)) return refuse(rateOutOfRange(rate));
    const BigInt limit(limitFrames);
    if (period.compare(limit) > 0) {
        const std::string digits = period.toString();
        double seconds = 0.0;
        std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
        seconds /= static_cast<double>(rate);
        const std::string duration =
            digits.size() <= 300 ? fixedText(seconds, 1) + " s" : "oltre 10^" + std::to_string(digits.size() - 7) + " s";
        return refuse("Anello rifiutato: il periodo esatto del flusso dura " + digits + " campioni (" + duration +
                      "), oltre il limite di 10 minuti.");
    }
    LoopLength l;
    l.ok = true;
    l.frames = std::stoull(period.toString());
    return l;
}

void renderStream(const GeneratorState& generator, std::uint64_t first, std::size_t count, float* left, float* right) {
    GeneratorState g = atOrigin(generator);
    skipFrames(g, first);
    for (std::size_t j = 0; j < count; ++j) {
        const SamplePair s = g.nextSample();
        left[j] = s.left;
        right[j] = s.right;
    }
}

namespace {

// A stereo file at `rate` written to `fd`; null when libsndfile refuses it.
SNDFILE* openStereo(int fd, std::uint64_t rate, AudioFormat format, AudioContainer container) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = 2;
    info.format = sndfileFormat(format, container);
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    // Within kHeaderRoom of RIFF's limit the file may still fit: libsndfile, which knows
    // its header's size, writes it as RIFF then.
    if (file != nullptr && container == AudioContainer::Rf64) sf_command(file, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    return file;
}

// What a finished write says on the status line.
RenderResult savedResult(SaveOutcome written, const SaveFailure& failure, const std::string& path, std::uint64_t frames) {
    RenderResult result;
    if (written == SaveOutcome::LinkLoop) {
        result.message = "Errore scrittura file audio: collegamento simbolico circolare.";
        return result;
    }
    if (written != SaveOutcome::Saved) {
        const std::string reason = saveFailureReason(failure);
        result.message = "Errore scrittura file audio: " + path + (reason.empty() ? "" : ": " + reason + ".");
        return result;
    }
    result.ok = true;
    result.frames = frames;
    result.message = "File audio esportato: " + path;
    return result;
}

}  // namespace

RenderResult renderAudioFile(const GeneratorState& generator, const std::string& path, std::uint64_t frames,
                             const RenderOptions& options, const RenderProgress& progress) {
    RenderResult result;
    if (generator.mode == GeneratorMode::Idle || (generator.mode == GeneratorMode::Trace && generator.trace.empty())) {
        result.message = "Nessun tono agganciato: niente da esportare.";
        return result;
    }
    if (frames == 0) {
        result.message = "Durata nulla: niente da esportare.";
        return result;
    }
    const std::uint64_t rate = generator.sampleRate;
    if (rate == 0 || rate > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
        result.message = rateOutOfRange(rate);
        return result;
    }
    result.message = formatLimitRefusal(options.format, frames, rate);
    if (!result.message.empty()) return result;
    const std::uint64_t fade =
        std::min(framesForSeconds(options.fadeMs / 1000.0, rate), frames / 2);
    const AudioContainer container = audioContainer(options.format, frames);
    // Two workers, each with its own generator, alternate over the chunks.
    GeneratorState cursors[2] = {atOrigin(generator), atOrigin(generator)};
    skipFrames(cursors[1], std::min<std::uint64_t>(kChunkFrames, frames));

    SaveFailure failure;
    const SaveOutcome written = writeFileAtomically(path, [&](int fd) {
        SNDFILE* file = openStereo(fd, rate, options.format, container);
        if (file == nullptr) return false;
        bool ok = true;
        Chunk chunks[2];
        // A cancelled job stops between chunks; the unfinished file is removed, not renamed.
        for (std::uint64_t start = 0; ok && start < frames && !workCancelled(); start += 2 * kChunkFrames) {
            for (int w = 0; w < 2; ++w) {
                chunks[w].first = start + static_cast<std::uint64_t>(w) * kChunkFrames;
                chunks[w].count = chunks[w].first >= frames
                                      ? 0
                                      : static_cast<std::size_t>(std::min<std::uint64_t>(kChunkFrames, frames - chunks[w].first));
            }
            std::thread helper([&] { renderChunk(cursors[1], chunks[1], frames, fade, options); });
            renderChunk(cursors[0], chunks[0], frames, fade, options);
            helper.join();
            for (int w = 0; w < 2 && ok; ++w) {
                const auto n = static_cast<sf_count_t>(chunks[w].count);
                if (n == 0) continue;
                ok = (usesPcm16(options.format) ? sf_writef_short(file, chunks[w].pcm.data(), n)
                                                : sf_writef_float(file, chunks[w].values.data(), n)) == n;
                // Each worker jumps over the chunk the other one rendered.
                skipFrames(cursors[w], kChunkFrames);
            }
            if (progress) progress(static_cast<double>(std::min(frames, start + 2 * kChunkFrames)) / static_cast<double>(frames));
        }
        // libsndfile leaves errno as its failed write left it; the close must not overwrite it.
        const int writeError = errno;
        const bool closed = sf_close(file) == 0;
        errno = writeError;
        return closed && ok && !workCancelled();
    }, options.temporaryWatch, &failure);
    if (written != SaveOutcome::Saved && workCancelled()) throw WorkCancelled();
    return savedResult(written, failure, path, frames);
}

RenderResult writeSignalFile(const std::vector<float>& samples, std::uint64_t rate, const std::string& path,
                             const RenderOptions& options) {
    RenderResult result;
    const auto frames = static_cast<std::uint64_t>(samples.size());
    if (rate == 0 || rate > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
        result.message = rateOutOfRange(rate);
        return result;
    }
    result.message = formatLimitRefusal(options.format, frames, rate);
    if (!result.message.empty()) return result;
    const AudioContainer container = audioContainer(options.format, frames);
    SaveFailure failure;
    const SaveOutcome written = writeFileAtomically(path, [&](int fd) {
        SNDFILE* file = openStereo(fd, rate, options.format, container);
        if (file == nullptr) return false;
        bool ok = true;
        Chunk chunk;
        for (std::size_t start = 0; ok && start < samples.size(); start += kChunkFrames) {
            const std::size_t count = std::min<std::size_t>(kChunkFrames, samples.size() - start);
            chunk.pcm.resize(2 * count);
            chunk.values.resize(2 * count);
            for (std::size_t j = 0; j < count; ++j) {
                const float v = samples[start + j];
                chunk.pcm[2 * j] = chunk.pcm[2 * j + 1] = pcmFromSample(v, 1.0f);
                chunk.values[2 * j] = chunk.values[2 * j + 1] = v;
            }
            const auto n = static_cast<sf_count_t>(count);
            ok = (usesPcm16(options.format) ? sf_writef_short(file, chunk.pcm.data(), n) : sf_writef_float(file, chunk.values.data(), n)) == n;
        }
        const int writeError = errno;
        const bool closed = sf_close(file) == 0;
        errno = writeError;
        return closed && ok;
    }, options.temporaryWatch, &failure);
    return savedResult(written, failure, path, frames);
}

}  // namespace veltrano
