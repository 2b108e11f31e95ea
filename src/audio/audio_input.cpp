// SPDX-License-Identifier: GPL-3.0-or-later
// The sound input: mono 16-bit PCM from the sound layer into a chunked list of floats,
// four buffers in rotation, drained in the order the device filled them.
#include "audio/audio_input.h"

#include <algorithm>
#include <new>
#include <utility>

namespace veltrano {

namespace {

constexpr float kSampleScale = 1.0f / 32768.0f;  // 2^-15: -32768 gives exactly -1.0

}  // namespace

bool AudioInputDevice::open(std::uint64_t rate, const std::string& device) {
    close();
    return install(openStarted(rate, device), rate);
}

OwnedSound AudioInputDevice::openStarted(std::uint64_t rate, const std::string& device) {
    OwnedSound opened(soundOpenCapture(static_cast<std::uint32_t>(rate), device));
    // Started before its buffers are queued: what it records meanwhile waits in the layer.
    if (opened != nullptr && !soundStartCapture(opened.get())) opened.reset();
    return opened;
}

bool AudioInputDevice::install(OwnedSound started, std::uint64_t rate) {
    close();
    sampleRate = rate;
    captured.clear();
    captureEnd = CaptureEnd::None;
    captureLimit = std::min(rate * kMaxCaptureSeconds, kMaxCaptureSamples);
    nextDrain = 0;
    if (started == nullptr) return false;
    handle = started.release();
    for (std::size_t i = 0; i < kBufferCount; ++i) {
        buffers[i].assign(kSamplesPerBuffer, 0);
        headers[i] = SoundBufferHeader{};
        headers[i].data = buffers[i].data();
        headers[i].bufferLength = static_cast<std::uint32_t>(kSamplesPerBuffer * sizeof(std::int16_t));
        soundAddBuffer(handle, &headers[i]);
    }
    recording = true;
    return true;
}

bool AudioInputDevice::installListening(OwnedSound started, std::uint64_t rate) {
    if (!install(std::move(started), rate)) return false;
    recording = false;
    listening = true;
    captureLimit = ~std::uint64_t{0};
    return true;
}

void AudioInputDevice::close() {
    if (!recording && !listening) return;
    recording = false;
    listening = false;
    retired.retire(handle);
    handle = nullptr;
}

CaptureBuffer AudioInputDevice::endListening() {
    if (!listening) return {};
    close();
    CaptureBuffer kept;
    std::swap(kept, captured);
    return kept;
}

CaptureBuffer AudioInputDevice::takeCapture() {
    stopRecording();
    CaptureBuffer taken;
    std::swap(taken, captured);
    for (std::vector<std::int16_t>& b : buffers) std::vector<std::int16_t>().swap(b);
    return taken;
}

bool AudioInputDevice::drainBuffers(GeneratorState& generator, std::size_t maxBuffers) {
    if (handle == nullptr) return false;
    soundPoll(handle);
    return takeFinished(generator, maxBuffers);
}

bool AudioInputDevice::switchDevice(GeneratorState& generator, const std::string& device) {
    if (!switchMovesCapture()) return true;
    return switchTo(generator, openStarted(sampleRate, device));
}

bool AudioInputDevice::switchTo(GeneratorState& generator, OwnedSound started) {
    if (!switchMovesCapture()) return true;
    if (started == nullptr) return false;
    soundPoll(handle);
    // Every buffer comes back done, the partly filled one with what it holds; taken in
    // order, each is queued again on the new device.
    retired.retire(handle);
    handle = started.release();
    takeFinished(generator);
    return true;
}

bool AudioInputDevice::takeFinished(GeneratorState& generator, std::size_t maxBuffers) {
    // The device fills buffers in the order they were queued and each drained buffer is
    // queued again at once, so starting from the oldest keeps the samples in order even
    // when several buffers filled since the last frame.
    for (std::size_t n = 0; n < std::min(maxBuffers, kBufferCount); ++n) {
        SoundBufferHeader& header = headers[nextDrain];
        if (!header.done) return false;
        const std::int16_t* samples = buffers[nextDrain].data();
        const std::size_t count = header.bytesRecorded / 2;
        const std::size_t room = static_cast<std::size_t>(captureLimit - std::min<std::uint64_t>(captureLimit, captured.size()));
        const std::size_t take = std::min(count, room);
        for (std::size_t j = 0; j < take && captureEnd == CaptureEnd::None;) {
            const std::size_t run = std::min(take - j, converted.size());
            for (std::size_t i = 0; i < run; ++i) converted[i] = static_cast<float>(samples[j + i]) * kSampleScale;
            const std::uint64_t before = captured.size();
            try {
                captured.append(converted.data(), run);
            } catch (const std::bad_alloc&) {
                captureEnd = CaptureEnd::OutOfMemory;
            }
            const auto kept = static_cast<std::size_t>(captured.size() - before);
            if (recording) {
                for (std::size_t i = 0; i < kept; ++i) generator.pushScope(converted[i]);
            }
            j += run;
        }
        if (listening) captured.keepNewest(kListenKeptSeconds * sampleRate);
        if (captureEnd == CaptureEnd::None && captured.size() >= captureLimit) captureEnd = CaptureEnd::LimitReached;
        if (captureEnd != CaptureEnd::None) {
            // Release the device now; what was captured stays for the user to take.
            retired.retire(handle);
            handle = nullptr;
            return false;
        }
        soundAddBuffer(handle, &header);
        nextDrain = (nextDrain + 1) % kBufferCount;
    }
    return headers[nextDrain].done;
}

}  // namespace veltrano
