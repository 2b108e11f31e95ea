// SPDX-License-Identifier: GPL-3.0-or-later
// The sound layer without any device, linked into tests where sound is not under test:
// none is listed and every open fails as on a machine without sound, so the devices report
// it and the tool goes on, whatever sound the test machine has.
#include "audio/sound_layer.h"

namespace veltrano {

std::vector<std::string> soundDeviceNames(SoundDirection) { return {}; }
SoundHandle* soundOpenPlayback(std::uint32_t, std::uint32_t, const std::string&) { return nullptr; }
SoundHandle* soundOpenCapture(std::uint32_t, const std::string&) { return nullptr; }
void soundWrite(SoundHandle*, SoundBufferHeader*) {}
SoundBufferHeader* soundDropQueued(SoundHandle*) { return nullptr; }
void soundDropQueuedInto(SoundHandle*, std::vector<std::int16_t>& rest) { rest.clear(); }
std::uint64_t soundBytesQueued(const SoundHandle*) { return 0; }
std::uint64_t soundBytesPlayed(SoundHandle*) { return 0; }
void soundAddBuffer(SoundHandle*, SoundBufferHeader*) {}
bool soundStartCapture(SoundHandle*) { return false; }
void soundPoll(SoundHandle*) {}
void soundClose(SoundHandle*) {}
void soundForgetBuffers(SoundHandle*) {}

}  // namespace veltrano
