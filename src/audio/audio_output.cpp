// SPDX-License-Identifier: GPL-3.0-or-later
// The sound output: the generator's stereo samples as 16-bit PCM through the sound
// layer, four buffers in rotation, refilled when the layer reports them played, and the
// fade windows that keep its transitions free of clicks.
#include "audio/audio_output.h"

#include <algorithm>
#include <new>
#include <utility>

namespace veltrano {

namespace {

constexpr std::int32_t kFadeMilliseconds = 5;
constexpr double kPi = 3.14159265358979323846;

}  // namespace

float fadeInGain(std::size_t i, std::size_t n) {
    return static_cast<float>(0.5 * (1.0 - std::cos(kPi * static_cast<double>(i + 1) / static_cast<double>(n + 1))));
}

void fillStereoBuffer(GeneratorState& generator, float volume, std::int16_t* out, std::size_t frames) {
    for (std::size_t j = 0; j < frames; ++j) {
        const SamplePair s = generator.nextSample();
        out[2 * j] = pcmFromSample(s.left, volume);
        out[2 * j + 1] = pcmFromSample(s.right, volume);
    }
}

bool AudioOutputDevice::open(std::int32_t rate, const std::string& device) {
    close();
    if (rate <= 0) return false;
    return install(OwnedSound(soundOpenPlayback(static_cast<std::uint32_t>(rate), kChannels, device)), rate);
}

bool AudioOutputDevice::install(OwnedSound opened, std::int32_t rate) {
    close();
    if (rate <= 0 || opened == nullptr) return false;
    handle = opened.release();
    for (std::size_t i = 0; i < kBufferCount; ++i) {
        buffers[i].assign(kFramesPerBuffer * kChannels, 0);
        headers[i] = SoundBufferHeader{};
        headers[i].data = buffers[i].data();
        headers[i].bufferLength = static_cast<std::uint32_t>(buffers[i].size() * sizeof(std::int16_t));
        // Free from the start, so the first refill fills and queues all four.
        headers[i].done = true;
    }
    filling = kBufferCount;
    sampleRate = rate;
    fadeFrames = std::max<std::size_t>(1, static_cast<std::size_t>(rate) * kFadeMilliseconds / 1000);
    outgoing.assign(fadeFrames * kChannels, 0.0f);
    tailBuffer.assign(fadeFrames * kChannels, 0);
    leavingBuffer.assign(fadeFrames * kChannels, 0);
    fadePos = fadeFrames;
    wasProducing = false;  // so the first sound fades in
    active = true;
    return true;
}

void AudioOutputDevice::close() {
    active = false;
    closing = false;
    fadePos = fadeFrames;
    wasProducing = false;
    filling = kBufferCount;
    closeLeaving();
    retired.retire(handle);
    handle = nullptr;
}

void AudioOutputDevice::closeLeaving() {
    retired.retire(leaving);
    leaving = nullptr;
}

bool AudioOutputDevice::queueFadeOut(SoundHandle* on, const std::int16_t* next, std::size_t frames,
                                     SoundBufferHeader& header, std::vector<std::int16_t>& buffer) {
    frames = std::min(frames, fadeFrames);
    for (std::size_t i = 0; i < frames; ++i) {
        const float keep = 1.0f - fadeInGain(i, fadeFrames);
        for (std::size_t c = 0; c < kChannels; ++c) {
            buffer[kChannels * i + c] = static_cast<std::int16_t>(static_cast<float>(next[kChannels * i + c]) * keep);
        }
    }
    header = SoundBufferHeader{};
    header.data = buffer.data();
    header.bufferLength = static_cast<std::uint32_t>(frames * kChannels * sizeof(std::int16_t));
    soundWrite(on, &header);
    return !header.done;
}

bool AudioOutputDevice::switchDevice(const std::string& device) {
    // Stopped, or a stop fading out: the next open takes the new device.
    if (!switchMovesSound()) return true;
    // The new device first: when it cannot open, the old one plays on untouched.
    return switchTo(OwnedSound(soundOpenPlayback(static_cast<std::uint32_t>(sampleRate), kChannels, device)));
}

bool AudioOutputDevice::switchTo(OwnedSound opened) {
    if (!switchMovesSound()) return true;
    if (opened == nullptr) return false;
    SoundHandle* fresh = opened.release();
    std::vector<std::int16_t> rest;  // a local: it may be copied out of `carry` itself
    soundDropQueuedInto(handle, rest);
    closeLeaving();  // a previous switch still fading out is cut short
    const std::size_t restFrames = rest.size() / kChannels;
    if (fades && restFrames > 0 && queueFadeOut(handle, rest.data(), restFrames, leavingHeader, leavingBuffer)) {
        leaving = handle;
    } else {
        retired.retire(handle);
    }
    handle = fresh;
    carry.swap(rest);
    if (carry.empty()) {
        // Nothing carried over: with fades on, the generator's next sample fades in.
        wasProducing = false;
        return true;
    }
    if (fades) {
        const std::size_t frames = std::min(fadeFrames, restFrames);
        for (std::size_t i = 0; i < frames; ++i) {
            const float gain = fadeInGain(i, frames);
            for (std::size_t c = 0; c < kChannels; ++c) {
                carry[kChannels * i + c] = static_cast<std::int16_t>(static_cast<float>(carry[kChannels * i + c]) * gain);
            }
        }
    }
    carryHeader = SoundBufferHeader{};
    carryHeader.data = carry.data();
    carryHeader.bufferLength = static_cast<std::uint32_t>(carry.size() * sizeof(std::int16_t));
    soundWrite(handle, &carryHeader);
    return true;
}

void AudioOutputDevice::closeWithFade() {
    if (!fades || handle == nullptr || closing) {
        close();
        return;
    }
    // The device keeps playing the period it holds; what it would have taken next fades
    // out in its place, from the samples already made, so the generator is not asked again.
    const SoundBufferHeader* next = soundDropQueued(handle);
    if (next == nullptr ||
        !queueFadeOut(handle, next->data, next->bufferLength / (kChannels * sizeof(std::int16_t)), tailHeader, tailBuffer)) {
        close();
        return;
    }
    active = false;
    closing = true;
}

void AudioOutputDevice::finishClosing() {
    if (leaving != nullptr) {
        soundPoll(leaving);
        if (leavingHeader.done) closeLeaving();
    }
    if (!closing) return;
    soundPoll(handle);
    // Taken by the device: it plays that period to the end even while closing.
    if (tailHeader.done) close();
}

void AudioOutputDevice::logPlayed() {
    if (!loggingPlayed || handle == nullptr || closing || playedLog.size() == playedLog.capacity()) return;
    const std::uint64_t frames = soundBytesPlayed(handle) / (kChannels * sizeof(std::int16_t));
    // The moment a period is taken is what the slope needs; readings between say nothing.
    if (!playedLog.empty() && playedLog.back().frames == frames) return;
    playedLog.push_back({frames, std::chrono::steady_clock::now()});
}

namespace {

constexpr std::size_t kStereo = AudioOutputDevice::kChannels;

// A copy of the generator without its scope ring (lent out meanwhile; a trace is shared, not
// copied), unpaused, to render what it would play next; nothing when memory runs out.
std::optional<GeneratorState> aheadCopy(GeneratorState& generator) {
    if (generator.mode == GeneratorMode::Idle) return std::nullopt;
    std::vector<float> ring;
    ring.swap(generator.scopeRing);
    std::optional<GeneratorState> copy;
    try {
        copy.emplace(generator);
        copy->paused = false;
    } catch (const std::bad_alloc&) {
        copy.reset();
    }
    generator.scopeRing.swap(ring);
    return copy;
}

// The copy's next `frames` frames, interleaved, into `out` (silence when there is no copy).
void renderFrom(std::optional<GeneratorState>& copy, std::size_t frames, std::vector<float>& out) {
    out.assign(frames * kStereo, 0.0f);
    if (!copy) return;
    GeneratorState& g = *copy;
    if (g.mode == GeneratorMode::Trace) {
        // A trace's next samples are read in place: its buffer never changes.
        if (g.trace.empty()) return;
        std::size_t at = static_cast<std::size_t>(g.tracePosition % g.trace.size());
        for (std::size_t i = 0; i < frames; ++i) {
            out[kStereo * i] = g.trace[at];
            out[kStereo * i + 1] = g.trace[at];
            if (++at == g.trace.size()) at = 0;
        }
        return;
    }
    for (std::size_t i = 0; i < frames; ++i) {
        const SamplePair s = g.nextSample();
        out[kStereo * i] = s.left;
        out[kStereo * i + 1] = s.right;
    }
}

}  // namespace

void AudioOutputDevice::renderAhead(GeneratorState& generator) {
    // The generator itself, its exact counter included, stays where it is.
    std::optional<GeneratorState> copy = aheadCopy(generator);
    renderFrom(copy, fadeFrames, aheadBuffer);
}

CrossfadeAhead AudioOutputDevice::prepareCrossfade(GeneratorState& generator) const {
    CrossfadeAhead ahead;
    if (!fades || handle == nullptr || closing || !wasProducing) return ahead;
    ahead.from = aheadCopy(generator);
    ahead.drawnAt = drawn;
    ahead.fadeFrames = fadeFrames;
    return ahead;
}

void AudioOutputDevice::renderCrossfade(CrossfadeAhead& ahead) {
    if (!ahead.from) return;
    try {
        renderFrom(ahead.from, ahead.fadeFrames + kCrossfadeSlack, ahead.frames);
    } catch (const std::bad_alloc&) {
        ahead.frames.clear();  // made under the lock after all
    }
    ahead.from.reset();
}

void AudioOutputDevice::windowGains(std::size_t k, float& in, float& out) const {
    in = fadeInGain(k, fadeFrames);
    out = 1.0f - in;
    if (crossWindow) {
        // Two tones of nearly the same phase would otherwise swing through their phase
        // difference at full amplitude, stepping slightly further than either tone; the
        // squared weights sum to less than one in the middle and absorb that.
        in *= in;
        out *= out;
    }
}

void AudioOutputDevice::startWindow(const std::vector<float>* ahead, bool crossfade) {
    mixBuffer.assign(fadeFrames * kChannels, 0.0f);
    for (std::size_t i = 0; i < fadeFrames; ++i) {
        for (std::size_t c = 0; c < kChannels; ++c) {
            float x = ahead != nullptr ? (*ahead)[kChannels * i + c] : 0.0f;
            const std::size_t k = fadePos + i;
            if (k < fadeFrames) {
                float in = 0.0f;
                float out = 0.0f;
                windowGains(k, in, out);
                x = x * in + outgoing[kChannels * k + c] * out;
            }
            mixBuffer[kChannels * i + c] = x;
        }
    }
    outgoing.swap(mixBuffer);
    fadePos = 0;
    crossWindow = crossfade;
}

void AudioOutputDevice::beginCrossfade(GeneratorState& generator) { beginCrossfade(generator, CrossfadeAhead{}); }

void AudioOutputDevice::beginCrossfade(GeneratorState& generator, const CrossfadeAhead& ahead) {
    // Nothing audible: the new tone fades in by itself at the next refill.
    if (!fades || handle == nullptr || closing || !wasProducing) return;
    const std::uint64_t since = drawn - ahead.drawnAt;
    if (ahead.fadeFrames == fadeFrames && !ahead.frames.empty() && drawn >= ahead.drawnAt &&
        since + fadeFrames <= ahead.frames.size() / kChannels) {
        const auto from = ahead.frames.begin() + static_cast<std::ptrdiff_t>(since * kChannels);
        aheadBuffer.assign(from, from + static_cast<std::ptrdiff_t>(fadeFrames * kChannels));
    } else {
        renderAhead(generator);
    }
    startWindow(&aheadBuffer, true);
}

std::size_t AudioOutputDevice::refillBuffers(GeneratorState& generator, std::size_t maxFrames) {
    if (handle == nullptr || closing) return 0;
    const bool producing = generator.mode != GeneratorMode::Idle && !generator.paused;
    if (!fades) {
        fadePos = fadeFrames;
    } else if (producing && !wasProducing) {
        startWindow(nullptr, false);  // start or resume
    } else if (!producing && wasProducing) {
        renderAhead(generator);  // pause: the tone that would have come goes out
        startWindow(&aheadBuffer, false);
    }
    wasProducing = producing;
    // Resting: nothing is queued (a buffer begun before the pause is finished with silence).
    if (!producing && fadePos >= fadeFrames && filling == kBufferCount) return 0;
    soundPoll(handle);
    // Buffers are queued in the order they are filled, so the sound stays continuous in
    // whatever order they come back. A buffer may be filled over several calls; it is
    // queued once full.
    std::size_t made = 0;
    while (made < maxFrames) {
        if (filling == kBufferCount) {
            std::size_t i = 0;
            while (i < kBufferCount && !headers[i].done) ++i;
            if (i == kBufferCount) break;
            filling = i;
            filled = 0;
        }
        std::int16_t* out = buffers[filling].data();
        const std::size_t end = std::min(kFramesPerBuffer, filled + (maxFrames - made));
        std::size_t j = filled;
        if (producing) drawn += end - j;
        if (producing && fadePos >= fadeFrames) {
            fillStereoBuffer(generator, volume, out + kChannels * j, end - j);
            j = end;
        }
        for (; j < end; ++j) {
            SamplePair s;
            if (producing) s = generator.nextSample();
            if (fadePos < fadeFrames) {
                float in = 0.0f;
                float out = 0.0f;
                windowGains(fadePos, in, out);
                s.left = s.left * in + outgoing[kChannels * fadePos] * out;
                s.right = s.right * in + outgoing[kChannels * fadePos + 1] * out;
                ++fadePos;
            } else if (!producing) {
                // The fade-out has ended: silence to the buffer's end.
                std::fill(out + kChannels * j, out + kChannels * kFramesPerBuffer, std::int16_t{0});
                j = kFramesPerBuffer;
                break;
            }
            out[kChannels * j] = pcmFromSample(s.left, volume);
            out[kChannels * j + 1] = pcmFromSample(s.right, volume);
        }
        made += j - filled;
        filled = j;
        if (filled < kFramesPerBuffer) break;  // the allowance ends inside this buffer
        soundWrite(handle, &headers[filling]);
        filling = kBufferCount;
        if (!producing) break;  // the fade-out's buffer, then rest
    }
    return made;
}

}  // namespace veltrano
