// Polled stereo 16-bit output: four 4096-byte buffers in rotation, refilled from the
// generator whenever the sound layer reports one consumed. No callbacks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/sound_layer.h"
#include "generator/generator_state.h"
#include "generator/pcm_sample.h"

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

// Takes `frames` samples from the generator into interleaved left/right PCM.
void fillStereoBuffer(GeneratorState& generator, float volume, std::int16_t* out, std::size_t frames);

}  // namespace veltrano
