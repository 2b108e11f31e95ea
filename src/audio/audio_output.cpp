// The sound output: the generator's stereo samples as 16-bit PCM through the sound
// layer, four buffers in rotation, refilled when the layer reports them played.
#include "audio/audio_output.h"

namespace veltrano {

namespace {

constexpr std::uint32_t kChannels = 2;

}  // namespace

void fillStereoBuffer(GeneratorState& generator, float volume, std::int16_t* out, std::size_t frames) {
    for (std::size_t j = 0; j < frames; ++j) {
        const SamplePair s = generator.nextSample();
        out[2 * j] = pcmFromSample(s.left, volume);
        out[2 * j + 1] = pcmFromSample(s.right, volume);
    }
}

bool AudioOutputDevice::open(std::int32_t sampleRate) {
    close();
    if (sampleRate <= 0) return false;
    handle = soundOpenPlayback(static_cast<std::uint32_t>(sampleRate), kChannels);
    if (handle == nullptr) return false;
    for (std::size_t i = 0; i < kBufferCount; ++i) {
        buffers[i].assign(kFramesPerBuffer * kChannels, 0);
        headers[i] = SoundBufferHeader{};
        headers[i].data = buffers[i].data();
        headers[i].bufferLength = static_cast<std::uint32_t>(buffers[i].size() * sizeof(std::int16_t));
        // Free from the start, so the first refill fills and queues all four.
        headers[i].done = true;
    }
    active = true;
    return true;
}

void AudioOutputDevice::close() {
    if (!active) return;
    active = false;
    if (handle != nullptr) {
        soundClose(handle);
        handle = nullptr;
    }
}

void AudioOutputDevice::refillBuffers(GeneratorState& generator) {
    if (handle == nullptr) return;
    soundPoll(handle);
    // Buffers are queued in the order they are filled, so the sound stays continuous in
    // whatever order they come back.
    for (std::size_t i = 0; i < kBufferCount; ++i) {
        if (!headers[i].done) continue;
        fillStereoBuffer(generator, volume, buffers[i].data(), kFramesPerBuffer);
        soundWrite(handle, &headers[i]);
    }
}

}  // namespace veltrano
