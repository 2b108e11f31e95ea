// Placeholder until the sound layer lands: no device can be opened.
#include "audio/audio_input.h"
#include "audio/audio_output.h"

namespace veltrano {

bool AudioOutputDevice::open(std::int32_t) {
    close();
    return false;
}
void AudioOutputDevice::close() { active = false; }
void AudioOutputDevice::refillBuffers(GeneratorState&) {}

bool AudioInputDevice::open(std::uint64_t rate) {
    close();
    sampleRate = rate;
    captured.clear();
    return false;
}
void AudioInputDevice::close() { recording = false; }
void AudioInputDevice::drainBuffers(GeneratorState&) {}

}  // namespace veltrano
