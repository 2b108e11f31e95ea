// SPDX-License-Identifier: GPL-3.0-or-later
// The sound layer over SDL2's queue API. Playback pushes whole buffers with
// SDL_QueueAudio and counts a buffer done once the device has taken all of its bytes from
// the queue; capture pulls with SDL_DequeueAudio into the buffers in the order they were
// queued. SDL runs its own device thread; none of our code runs on it. Devices are
// opened by the names SDL lists, and named to the sound server by what they carry.
#include <SDL2/SDL.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound_layer.h"

namespace veltrano {

namespace {

// Frames per device period: one playback buffer, so the device never takes part of a
// buffer and pads the rest with silence while the next one is still on its way.
constexpr Uint16 kPeriodFrames = 1024;

// The devices keep four buffers queued; the layer tracks a few more than that.
constexpr std::size_t kMaxQueued = 16;

}  // namespace

struct SoundHandle {
    struct Pending {
        SoundBufferHeader* header = nullptr;
        std::uint64_t endByte = 0;  // playback: queue position just past this buffer
    };

    SDL_AudioDeviceID device = 0;
    bool capture = false;
    std::array<Pending, kMaxQueued> pending{};
    std::size_t first = 0;
    std::size_t count = 0;
    std::uint64_t bytesQueued = 0;  // playback: every byte ever handed to SDL

    Pending& front() { return pending[first]; }
    void popFront() {
        first = (first + 1) % kMaxQueued;
        --count;
    }
    bool push(SoundBufferHeader* header, std::uint64_t endByte) {
        if (count == kMaxQueued) return false;
        pending[(first + count) % kMaxQueued] = {header, endByte};
        ++count;
        return true;
    }
};

namespace {

// The audio subsystem starts on the first open; the window never uses SDL.
bool ensureAudioSubsystem() {
    if (SDL_WasInit(SDL_INIT_AUDIO) != 0) return true;
    // SDL's audio brings its event queue, which would otherwise take over SIGINT and
    // SIGTERM and turn them into events nobody reads: the tool could no longer be stopped.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
#ifdef SDL_HINT_APP_NAME
    // The sound server's mixer lists our streams under the tool's name, not "SDL Application".
    SDL_SetHint(SDL_HINT_APP_NAME, "Veltrano");
#endif
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

SoundHandle* openDevice(std::uint32_t rate, std::uint32_t channels, bool capture, const std::string& name) {
    // A zero rate would let SDL pick its own; anything past int cannot be asked for.
    if (rate == 0 || rate > static_cast<std::uint32_t>(std::numeric_limits<int>::max())) return nullptr;
    if (channels == 0 || channels > 8) return nullptr;
    if (!ensureAudioSubsystem()) return nullptr;

    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = static_cast<int>(rate);
    want.format = AUDIO_S16SYS;  // our buffers hold native int16_t
    want.channels = static_cast<Uint8>(channels);
    want.samples = kPeriodFrames;
    want.callback = nullptr;  // queue mode
    SDL_AudioSpec have;
#ifdef SDL_HINT_AUDIO_DEVICE_STREAM_NAME
    // Read by the sound server's driver at each open: the mixer shows what the stream is for.
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, capture ? "Ascolto ingresso" : "Tono esatto");
#endif
    // No allowed changes: SDL converts to whatever the hardware wants, we always see
    // exactly the format we asked for.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(name.empty() ? nullptr : name.c_str(), capture ? 1 : 0, &want, &have, 0);
    if (device == 0) return nullptr;

    auto handle = std::make_unique<SoundHandle>();
    handle->device = device;
    handle->capture = capture;
    return handle.release();  // owned by the caller until soundClose
}

// Drops every queued playback buffer the device has not yet taken, calling
// `untaken(header, skip)` for each, oldest first, with the bytes of it already taken.
template <class Untaken>
void dropQueued(SoundHandle* handle, Untaken untaken) {
    // Held so that the device takes no period between reading what it consumed and clearing.
    SDL_LockAudioDevice(handle->device);
    const std::uint64_t consumed = soundBytesPlayed(handle);
    while (handle->count > 0) {
        const SoundHandle::Pending& p = handle->front();
        if (p.endByte > consumed) {
            const std::uint64_t start = p.endByte - p.header->bufferLength;
            untaken(p.header, static_cast<std::uint32_t>(consumed > start ? consumed - start : 0));
        }
        p.header->done = true;
        handle->popFront();
    }
    SDL_ClearQueuedAudio(handle->device);
    handle->bytesQueued = consumed;
    SDL_UnlockAudioDevice(handle->device);
}

}  // namespace

std::vector<std::string> soundDeviceNames(SoundDirection direction) {
    std::vector<std::string> names;
    if (!ensureAudioSubsystem()) return names;
    const int capture = direction == SoundDirection::Capture ? 1 : 0;
    const int count = SDL_GetNumAudioDevices(capture);
    for (int i = 0; i < count; ++i) {
        // Null when the device went away since the count was taken.
        if (const char* name = SDL_GetAudioDeviceName(i, capture)) names.emplace_back(name);
    }
    return names;
}

SoundHandle* soundOpenPlayback(std::uint32_t rate, std::uint32_t channels, const std::string& device) {
    SoundHandle* handle = openDevice(rate, channels, false, device);
    if (handle != nullptr) SDL_PauseAudioDevice(handle->device, 0);
    return handle;
}

SoundHandle* soundOpenCapture(std::uint32_t rate, const std::string& device) {
    return openDevice(rate, 1, true, device);
}

void soundWrite(SoundHandle* handle, SoundBufferHeader* header) {
    header->done = false;
    const std::uint64_t endByte = handle->bytesQueued + header->bufferLength;
    // A buffer SDL refused (or one past what we can track) is simply not played.
    if (handle->count == kMaxQueued || SDL_QueueAudio(handle->device, header->data, header->bufferLength) != 0) {
        header->done = true;
        return;
    }
    handle->bytesQueued = endByte;
    handle->push(header, endByte);
}

SoundBufferHeader* soundDropQueued(SoundHandle* handle) {
    SoundBufferHeader* next = nullptr;
    dropQueued(handle, [&next](SoundBufferHeader* header, std::uint32_t) {
        if (next == nullptr) next = header;
    });
    return next;
}

void soundDropQueuedInto(SoundHandle* handle, std::vector<std::int16_t>& rest) {
    rest.clear();
    dropQueued(handle, [&rest](SoundBufferHeader* header, std::uint32_t skip) {
        rest.insert(rest.end(), header->data + skip / sizeof(std::int16_t),
                    header->data + header->bufferLength / sizeof(std::int16_t));
    });
}

std::uint64_t soundBytesQueued(const SoundHandle* handle) { return handle->bytesQueued; }

std::uint64_t soundBytesPlayed(SoundHandle* handle) {
    return handle->bytesQueued - SDL_GetQueuedAudioSize(handle->device);
}

void soundAddBuffer(SoundHandle* handle, SoundBufferHeader* header) {
    header->done = false;
    header->bytesRecorded = 0;
    if (!handle->push(header, 0)) header->done = true;
}

bool soundStartCapture(SoundHandle* handle) {
    SDL_PauseAudioDevice(handle->device, 0);
    return SDL_GetAudioDeviceStatus(handle->device) == SDL_AUDIO_PLAYING;
}

void soundPoll(SoundHandle* handle) {
    if (handle->capture) {
        while (handle->count > 0) {
            SoundBufferHeader* header = handle->front().header;
            const std::uint32_t room = header->bufferLength - header->bytesRecorded;
            auto* target = reinterpret_cast<Uint8*>(header->data) + header->bytesRecorded;
            header->bytesRecorded += SDL_DequeueAudio(handle->device, target, room);
            if (header->bytesRecorded < header->bufferLength) break;
            header->done = true;
            handle->popFront();
        }
        return;
    }
    const std::uint64_t consumed = soundBytesPlayed(handle);
    while (handle->count > 0 && handle->front().endByte <= consumed) {
        handle->front().header->done = true;
        handle->popFront();
    }
}

void soundForgetBuffers(SoundHandle* handle) {
    if (handle == nullptr) return;
    while (handle->count > 0) {
        handle->front().header->done = true;
        handle->popFront();
    }
}

void soundClose(SoundHandle* handle) {
    if (handle == nullptr) return;
    const std::unique_ptr<SoundHandle> owned(handle);
    SDL_PauseAudioDevice(handle->device, 1);
    SDL_ClearQueuedAudio(handle->device);
    SDL_CloseAudioDevice(handle->device);
    soundForgetBuffers(handle);
}

}  // namespace veltrano
