// SPDX-License-Identifier: GPL-3.0-or-later
// Polled mono 16-bit capture: four 4096-byte buffers in rotation, drained by the sound
// thread into a chunked list of float samples that the generator can replay.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/capture_buffer.h"
#include "audio/sound_layer.h"
#include "generator/generator_state.h"

namespace veltrano {

// Why a capture stopped taking samples before the user stopped it.
enum class CaptureEnd { None, LimitReached, OutOfMemory };

struct AudioInputDevice {
    static constexpr std::size_t kBufferCount = 4;
    static constexpr std::size_t kSamplesPerBuffer = 2048;
    // A capture keeps at most one hour at its rate and never more than one hour at
    // 48000 Hz (172 800 000 samples, about 690 MB of floats), whichever is less.
    static constexpr std::uint64_t kMaxCaptureSeconds = 3600;
    static constexpr std::uint64_t kMaxCaptureSamples = kMaxTraceSamples;

    SoundHandle* handle = nullptr;
    std::array<SoundBufferHeader, kBufferCount> headers{};
    std::array<std::vector<std::int16_t>, kBufferCount> buffers;
    CaptureBuffer captured;
    bool recording = false;
    // Open for the live reading alone ("ASCOLTA"): nothing reaches the scope, and `captured`
    // keeps only the newest kListenKeptSeconds.
    bool listening = false;
    static constexpr std::uint64_t kListenKeptSeconds = 12;
    std::uint64_t sampleRate = 48000;
    // Set by open from the rate; the capture ends when `captured` reaches it.
    std::uint64_t captureLimit = kMaxCaptureSamples;
    CaptureEnd captureEnd = CaptureEnd::None;
    // The buffer the device fills next: buffers are drained in the order they were filled.
    std::size_t nextDrain = 0;

    AudioInputDevice() = default;
    AudioInputDevice(const AudioInputDevice&) = delete;
    AudioInputDevice& operator=(const AudioInputDevice&) = delete;
    ~AudioInputDevice() { close(); }

    // Starts a capture at `rate` on the named device (empty: the system default).
    bool open(std::uint64_t rate, const std::string& device = {});
    // Opens and starts the named capture device away from the sound lock; null when it does
    // not open or start. install or switchTo then takes it under the lock.
    static OwnedSound openStarted(std::uint64_t rate, const std::string& device);
    // open's step under the sound lock, with a device from openStarted; false for null.
    bool install(OwnedSound started, std::uint64_t rate);
    // The same for listening only; a capture that starts later takes the device over.
    bool installListening(OwnedSound started, std::uint64_t rate);
    void close();
    // Moves a running capture to the named device: what was recorded so far, the old
    // device's last partly filled buffer included, stays, and the new device's samples
    // follow it. False when the new device does not open or start (the old one records on);
    // true at once when nothing records.
    bool switchDevice(GeneratorState& generator, const std::string& device);
    // switchDevice's step under the sound lock, with a device from openStarted at
    // sampleRate (null: it did not open).
    bool switchTo(GeneratorState& generator, OwnedSound started);
    // Whether a capture runs on a device, that is whether switchDevice must open anything.
    bool switchMovesCapture() const { return handle != nullptr; }
    // Appends every filled buffer to `captured` and the generator's scope ring. When the
    // capture reaches its limit or memory runs out, the device is released and
    // `captureEnd` says why; `recording` stays true until the user stops the capture, so
    // what was captured can still be taken. Takes at most `maxBuffers`; true when another
    // filled buffer waits.
    bool drainBuffers(GeneratorState& generator, std::size_t maxBuffers = kBufferCount);
    void stopRecording() {
        if (recording) close();
    }
    // Ends a capture and hands over what it recorded; the device keeps nothing of it.
    CaptureBuffer takeCapture();
    // Ends listening and hands over what it kept, to be freed after the sound lock.
    CaptureBuffer endListening();

    // What close() let go of: closed at once unless deferred to after the sound lock.
    RetiredSounds retired;

private:
    // Appends the finished buffers, oldest first, at most `maxBuffers`, and queues each again
    // on `handle`; true when another filled buffer waits.
    bool takeFinished(GeneratorState& generator, std::size_t maxBuffers = kBufferCount);
    // One buffer's samples as floats on their way into `captured`.
    std::array<float, kSamplesPerBuffer> converted{};
};

}  // namespace veltrano
