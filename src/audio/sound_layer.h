// Thin platform sound layer under the two devices: open a default playback or capture
// stream, queue buffers in order, and poll which ones the device has finished.
#pragma once

#include <cstdint>

namespace veltrano {

struct SoundHandle;  // owned by the layer's implementation

struct SoundBufferHeader {
    std::int16_t* data = nullptr;
    std::uint32_t bufferLength = 0;   // bytes
    std::uint32_t bytesRecorded = 0;  // capture only
    bool done = false;
};

}  // namespace veltrano
