// SPDX-License-Identifier: GPL-3.0-or-later
// Polled stereo 16-bit output: four 4096-byte buffers in rotation, refilled from the
// generator whenever the sound layer reports one consumed. No callbacks. With fades on,
// every start, stop, pause, resume, replaced tone and change of device passes through a
// 5 ms raised cosine.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audio/sound_layer.h"
#include "generator/generator_state.h"
#include "audio/pcm_sample.h"

namespace veltrano {

// The frames the device had taken from us when the system clock read `at`.
struct PlayedReading {
    std::uint64_t frames = 0;
    std::chrono::steady_clock::time_point at{};
};

// What the output would play next, made away from the sound lock before the tone changes:
// a copy of the generator taken in one hold, its frames rendered after it, and used by the
// hold that changes the tone if the device has drawn no more than the slack meanwhile.
struct CrossfadeAhead {
    std::optional<GeneratorState> from;
    std::uint64_t drawnAt = 0;  // the device's frames drawn from the generator at the copy
    std::size_t fadeFrames = 0;
    std::vector<float> frames;  // interleaved, fadeFrames plus the slack
};

struct AudioOutputDevice {
    static constexpr std::size_t kBufferCount = 4;
    static constexpr std::size_t kFramesPerBuffer = 1024;
    // What one step of the sound thread can draw at most: a crossfade rendered away from the
    // lock still fits after it.
    static constexpr std::size_t kCrossfadeSlack = kBufferCount * kFramesPerBuffer;

    SoundHandle* handle = nullptr;
    std::array<SoundBufferHeader, kBufferCount> headers{};
    std::array<std::vector<std::int16_t>, kBufferCount> buffers;
    // What the panel shows: false as soon as a stop is asked for, while a fade-out may
    // still hold the device open (`closing`).
    bool active = false;
    bool closing = false;
    std::int32_t sampleRate = 0;  // as last opened
    float volume = 0.35f;
    // "Dissolvenza anti-click". Off, the output is the generator's samples and nothing else.
    bool fades = true;

    AudioOutputDevice() = default;
    AudioOutputDevice(const AudioOutputDevice&) = delete;
    AudioOutputDevice& operator=(const AudioOutputDevice&) = delete;
    ~AudioOutputDevice() { close(); }

    static constexpr std::uint32_t kChannels = 2;

    // Interleaved stereo at `sampleRate` on the named device (empty: the system default);
    // closes first, false when no device opens. With fades on, the first sound fades in.
    bool open(std::int32_t sampleRate, const std::string& device = {});
    // The same with a stream opened beforehand (soundOpenPlayback with kChannels), so that
    // the open itself happens away from the sound lock; false for a null stream.
    bool install(OwnedSound opened, std::int32_t sampleRate);
    // Moves a running output to the named device at the same point of the stream: the sound
    // queued on the old device and not yet played is the first the new one plays, so
    // without fades nothing is skipped or repeated. With fades on, that sound fades out on
    // the old device while it fades in on the new. False, with the old device still
    // playing, when the new one does not open; true at once when nothing is playing.
    bool switchDevice(const std::string& device);
    // switchDevice's step under the sound lock, with the new device opened beforehand at
    // `sampleRate` (null: it did not open).
    bool switchTo(OwnedSound opened);
    // Whether a switch would move sound now, that is whether switchDevice must open anything.
    bool switchMovesSound() const { return handle != nullptr && !closing; }
    // Closes at once, dropping whatever is queued.
    void close();
    // The stop button: with fades on and sound queued, the sound that would have come next
    // fades out over 5 ms and the device closes once that has played (finishClosing);
    // otherwise as close().
    void closeWithFade();
    // The sound thread's step while `closing` or a device left behind by switchDevice
    // plays its fade-out.
    void finishClosing();
    // A device left behind by switchDevice is still open, playing its fade-out.
    bool oldDeviceFading() const { return leaving != nullptr; }
    // Refills and queues every buffer the device has finished: the generator's samples
    // while it runs, and the end of a fade-out after it paused. At most `maxFrames` frames
    // are made; a buffer they end inside is finished by the next call. Returns the frames made.
    std::size_t refillBuffers(GeneratorState& generator, std::size_t maxFrames = kBufferCount * kFramesPerBuffer);
    // While a calibration runs: a reading each time the device has taken more frames, into
    // `playedLog`, whose room is given beforehand (nothing is allocated here); once full,
    // later readings are left out.
    void logPlayed();
    bool loggingPlayed = false;
    std::vector<PlayedReading> playedLog;

    // Called just before the generator's tone is replaced (lock, load, seek): what would
    // have played next fades out while the new tone fades in. The generator is not moved.
    void beginCrossfade(GeneratorState& generator);
    // The same with what would play next made beforehand (prepareCrossfade, then
    // renderCrossfade away from the lock); made here only when the device has drawn past it.
    void beginCrossfade(GeneratorState& generator, const CrossfadeAhead& ahead);
    // Under the lock: a copy to render from, or nothing when a change now would not fade.
    CrossfadeAhead prepareCrossfade(GeneratorState& generator) const;
    // Away from the lock: the copy's next frames.
    static void renderCrossfade(CrossfadeAhead& ahead);

    // What close() let go of: closed at once unless deferred to after the sound lock.
    RetiredSounds retired;

private:
    // Starts a fade window whose outgoing sound is what the output would send next: the
    // rest of a window in progress mixed with `ahead` (null: the generator was silent).
    void startWindow(const std::vector<float>* ahead, bool crossfade);
    void renderAhead(GeneratorState& generator);
    // The incoming and outgoing weights at frame k of the window in progress.
    void windowGains(std::size_t k, float& in, float& out) const;
    // Queues on `on` the start of `next` (interleaved frames) fading out over 5 ms, in
    // `buffer` through `header`; false when the device refused it.
    bool queueFadeOut(SoundHandle* on, const std::int16_t* next, std::size_t frames, SoundBufferHeader& header,
                      std::vector<std::int16_t>& buffer);
    void closeLeaving();

    std::size_t fadeFrames = 0;
    std::uint64_t drawn = 0;  // frames taken from the generator, ever: never reset
    std::size_t fadePos = 0;         // fadeFrames when no window is in progress
    bool crossWindow = false;        // both sounds live: the weights dip in the middle
    std::vector<float> outgoing;     // interleaved, fadeFrames frames
    std::vector<float> aheadBuffer;  // reused by renderAhead
    std::vector<float> mixBuffer;    // reused by startWindow
    bool wasProducing = false;       // the last refill took its samples from the generator
    std::size_t filling = kBufferCount;  // the buffer being filled; kBufferCount: none
    std::size_t filled = 0;              // its frames made so far
    SoundBufferHeader tailHeader{};  // a stop's fade-out
    std::vector<std::int16_t> tailBuffer;
    SoundHandle* leaving = nullptr;  // the device before a switch, playing its fade-out
    SoundBufferHeader leavingHeader{};
    std::vector<std::int16_t> leavingBuffer;
    SoundBufferHeader carryHeader{};  // what the old device had not played, first on the new
    std::vector<std::int16_t> carry;
};

// The raised-cosine weight of the incoming sound at frame i of an n-frame window: rises
// from just above 0 to just below 1; the outgoing sound has 1 minus it.
float fadeInGain(std::size_t i, std::size_t n);

// Takes `frames` samples from the generator into interleaved left/right PCM.
void fillStereoBuffer(GeneratorState& generator, float volume, std::int16_t* out, std::size_t frames);

}  // namespace veltrano
