// Polled stereo 16-bit output: four 4096-byte buffers in rotation, refilled from the
// generator whenever the sound layer reports one consumed. No callbacks.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/sound_layer.h"
#include "generator/generator_state.h"

namespace veltrano {

struct AudioOutputDevice {
    static constexpr std::size_t kBufferCount = 4;
    static constexpr std::size_t kFramesPerBuffer = 1024;

    SoundHandle* handle = nullptr;
    std::array<SoundBufferHeader, kBufferCount> headers{};
    std::array<std::vector<std::int16_t>, kBufferCount> buffers;
    bool active = false;
    float volume = 0.35f;

    AudioOutputDevice() = default;
    AudioOutputDevice(const AudioOutputDevice&) = delete;
    AudioOutputDevice& operator=(const AudioOutputDevice&) = delete;
    ~AudioOutputDevice() { close(); }

    // Interleaved stereo at `sampleRate`; closes first, false when no device opens.
    bool open(std::int32_t sampleRate);
    void close();
    // Refills and queues, in index order, every buffer the device has finished.
    void refillBuffers(GeneratorState& generator);
};

// One channel's sample scaled by the volume, held to -1..1 and cut toward zero onto
// +-32767 (so -32768 never occurs). A NaN sample (a damaged trace) plays as silence.
inline std::int16_t pcmFromSample(float sample, float volume) {
    float v = volume * sample;
    if (v >= 1.0f) {
        v = 1.0f;
    } else if (v < -1.0f) {
        v = -1.0f;
    } else if (std::isnan(v)) {
        v = 0.0f;
    }
    return static_cast<std::int16_t>(v * 32767.0f);
}

// Takes `frames` samples from the generator into interleaved left/right PCM.
void fillStereoBuffer(GeneratorState& generator, float volume, std::int16_t* out, std::size_t frames);

}  // namespace veltrano
