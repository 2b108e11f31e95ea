// SPDX-License-Identifier: GPL-3.0-or-later
// Rendering what the sound output would play for the generator's lock (or trace) into an
// audio file: same partials, binaural offset and volume, from the start of the lock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "generator/generator_state.h"

namespace veltrano {

// wav16 and flac hold the output's own 16-bit samples; wav24 and float the generator's
// values times the volume (float exactly, wav24 rounded to 24 bits).
enum class AudioFormat { Wav16, Wav24, Float, Flac };

struct TemporaryFileWatch;  // fileio/atomic_write.h

struct RenderOptions {
    AudioFormat format = AudioFormat::Wav16;
    float volume = 0.35f;
    double fadeMs = 0.0;  // raised-cosine fade-in and fade-out; 0 = the exact stream
    const TemporaryFileWatch* temporaryWatch = nullptr;  // told of the file being written, if set
};

struct RenderResult {
    bool ok = false;
    std::uint64_t frames = 0;
    std::string message;  // Italian, for the status line
};

// Called with the fraction done (0..1) between chunks.
using RenderProgress = std::function<void(double)>;

// round(seconds x rate); 0 for a negative or non-finite length and for 2^64 frames or more.
std::uint64_t framesForSeconds(double seconds, std::uint64_t rate);

// "wav16", "wav24", "float", "flac"; false for anything else.
bool parseAudioFormat(const std::string& text, AudioFormat& format);

// The file a render is written as. WAV stays plain RIFF while its sizes surely fit RIFF's
// 32-bit fields (the same bytes as ever); past that it is RF64, which libsndfile writes back
// as RIFF at the end if the finished file fits after all.
enum class AudioContainer { Riff, Rf64, Flac };
AudioContainer audioContainer(AudioFormat format, std::uint64_t frames);

// Why `frames` stereo frames at `rate` cannot be one file in `format`, "" when they can:
// FLAC counts frames in 36 bits and takes rates up to 655350 Hz, RF64 counts bytes in a
// signed 64-bit size.
std::string formatLimitRefusal(AudioFormat format, std::uint64_t frames, std::uint64_t rate);

// The shortest exact period of the stream in frames, or why there is none.
struct LoopLength {
    bool ok = false;
    std::uint64_t frames = 0;
    std::string message;
};
LoopLength loopLength(const GeneratorState& generator);

// A sequence's whole length at its rate: what a render of it writes.
inline std::uint64_t sequenceRenderFrames(const GeneratorState& generator) {
    return generator.mode == GeneratorMode::Sequence ? generator.sequencePlayer.totalFrames() : 0;
}

// Writes `frames` stereo frames at the generator's rate, rendered in chunks on two
// threads, through a temporary file renamed into place only when complete. What the
// format cannot hold is refused before anything is written.
RenderResult renderAudioFile(const GeneratorState& generator, const std::string& path, std::uint64_t frames,
                             const RenderOptions& options, const RenderProgress& progress = {});

// Writes `samples` at `rate` as a stereo file with both channels alike, through a temporary
// file as renderAudioFile does; the samples are values of full scale 1 (the volume is not
// applied).
RenderResult writeSignalFile(const std::vector<float>& samples, std::uint64_t rate, const std::string& path,
                             const RenderOptions& options);

// Fills `left`/`right` (count frames each) starting `first` frames after the lock's origin,
// with no volume applied: the stream the file is made of.
void renderStream(const GeneratorState& generator, std::uint64_t first, std::size_t count, float* left, float* right);

}  // namespace veltrano
