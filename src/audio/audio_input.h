// Polled mono 16-bit capture: four 4096-byte buffers in rotation, drained once per
// frame into one growing list of float samples that the generator can replay.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "audio/sound_layer.h"
#include "generator/generator_state.h"

namespace veltrano {

struct AudioInputDevice {
    static constexpr std::size_t kBufferCount = 4;
    static constexpr std::size_t kSamplesPerBuffer = 2048;

    SoundHandle* handle = nullptr;
    std::array<SoundBufferHeader, kBufferCount> headers{};
    std::array<std::vector<std::int16_t>, kBufferCount> buffers;
    std::vector<float> captured;
    bool recording = false;
    std::uint64_t sampleRate = 48000;

    AudioInputDevice() = default;
    AudioInputDevice(const AudioInputDevice&) = delete;
    AudioInputDevice& operator=(const AudioInputDevice&) = delete;
    ~AudioInputDevice() { close(); }

    bool open(std::uint64_t rate);
    void close();
    void drainBuffers(GeneratorState& generator);
    void stopRecording() {
        if (recording) close();
    }
    double estimateFrequency() const { return veltrano::estimateFrequency(captured, sampleRate); }
};

}  // namespace veltrano
