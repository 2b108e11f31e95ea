// SPDX-License-Identifier: GPL-3.0-or-later
// Thin platform sound layer under the two devices: list the devices, open a playback or
// capture stream on one of them, queue buffers in order, and poll which ones the device
// has finished.
// Polled like a push-model audio interface: no callback ever runs in our code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace veltrano {

struct SoundHandle;  // owned by the layer's implementation

struct SoundBufferHeader {
    std::int16_t* data = nullptr;
    std::uint32_t bufferLength = 0;   // bytes
    std::uint32_t bytesRecorded = 0;  // capture only
    bool done = false;
};

enum class SoundDirection { Playback, Capture };

// The names of the devices the system offers now, in its own order; empty when there are
// none or no sound at all. May take a while: never call it under the sound lock.
std::vector<std::string> soundDeviceNames(SoundDirection direction);

// Opens the playback device named `device` (empty: the system default) for interleaved
// signed 16-bit PCM with `channels` channels at `rate` frames per second, already running
// (it plays silence while nothing is queued). Returns null when it cannot be opened.
SoundHandle* soundOpenPlayback(std::uint32_t rate, std::uint32_t channels, const std::string& device);

// Opens the capture device named `device` (empty: the system default) for mono signed
// 16-bit PCM at `rate`, stopped until soundStartCapture. Returns null when it cannot be
// opened.
SoundHandle* soundOpenCapture(std::uint32_t rate, const std::string& device);

// Playback: queues the header's whole buffer behind the buffers already queued and clears
// its done flag. The header must stay where it is until it is done or the handle closed.
void soundWrite(SoundHandle* handle, SoundBufferHeader* header);

// Playback: drops every queued buffer the device has not yet taken (they become done) and
// returns the oldest of them, the sound that would have come next; null when none was left.
// The returned header's data stays readable until it is written again.
SoundBufferHeader* soundDropQueued(SoundHandle* handle);

// Playback: as soundDropQueued, but hands back the whole sound the device had not yet
// taken, oldest first, in `rest` (replacing what it held): what would have played next.
void soundDropQueuedInto(SoundHandle* handle, std::vector<std::int16_t>& rest);

// Playback: bytes handed to the device since the open, and bytes it has taken from them
// to play (a whole period at a time).
std::uint64_t soundBytesQueued(const SoundHandle* handle);
std::uint64_t soundBytesPlayed(SoundHandle* handle);

// Capture: queues an empty buffer to be filled after the buffers already queued; clears
// its done flag and its recorded byte count.
void soundAddBuffer(SoundHandle* handle, SoundBufferHeader* header);

// Capture: starts recording into the queued buffers.
bool soundStartCapture(SoundHandle* handle);

// Sets the done flag of every queued buffer the device has finished, oldest first:
// played to the end (playback) or filled to its length (capture, with bytesRecorded).
void soundPoll(SoundHandle* handle);

// Stops at once (queued sound is dropped, a partly filled capture buffer is returned with
// what it holds), marks every queued buffer done, closes the device and frees the handle.
void soundClose(SoundHandle* handle);

// Marks every queued buffer done and forgets it, as soundClose does, but leaves the device
// open: closing it later touches nothing of ours. Closing waits for the device's own thread,
// so under the sound lock a device is let go this way and closed after unlocking.
void soundForgetBuffers(SoundHandle* handle);

// A handle that closes itself: opened away from the sound lock and installed under it.
struct SoundCloser {
    void operator()(SoundHandle* handle) const { soundClose(handle); }
};
using OwnedSound = std::unique_ptr<SoundHandle, SoundCloser>;

// The handles a device let go of. Deferred (a device inside the sound state), they wait for
// whoever holds the sound lock to close them after unlocking; otherwise each closes at once.
struct RetiredSounds {
    static constexpr std::size_t kRoom = 4;
    std::array<SoundHandle*, kRoom> handles{};
    std::size_t count = 0;
    bool deferred = false;

    RetiredSounds() = default;
    RetiredSounds(const RetiredSounds&) = delete;
    RetiredSounds& operator=(const RetiredSounds&) = delete;
    ~RetiredSounds() { closeAll(); }

    void retire(SoundHandle* handle) {
        if (handle == nullptr) return;
        if (!deferred || count == kRoom) {
            soundClose(handle);
            return;
        }
        soundForgetBuffers(handle);
        handles[count++] = handle;
    }
    // Hands the waiting handles to `into` (whose own count grows) without closing them.
    void moveTo(RetiredSounds& into) {
        for (std::size_t i = 0; i < count; ++i) {
            if (into.count == kRoom) {
                soundClose(handles[i]);
            } else {
                into.handles[into.count++] = handles[i];
            }
        }
        count = 0;
    }
    void closeAll() {
        for (std::size_t i = 0; i < count; ++i) soundClose(handles[i]);
        count = 0;
    }
};

}  // namespace veltrano
