// SPDX-License-Identifier: GPL-3.0-or-later
// What the device combos do to the tool's state: the choice is kept by name, and a running
// output or capture is moved to the chosen device, opened before the sound lock is taken.
#include "app/state/device_actions.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "audio/sound_layer.h"

namespace veltrano {

namespace {

// How the status line names a device.
std::string shownName(const std::string& name) { return name.empty() ? kSystemDefaultDevice : "\"" + name + "\""; }

bool deviceOpens(SoundDirection direction, const std::string& name, std::uint32_t rate) {
    SoundHandle* handle =
        direction == SoundDirection::Playback ? soundOpenPlayback(rate, 2, name) : soundOpenCapture(rate, name);
    if (handle == nullptr) return false;
    soundClose(handle);
    return true;
}

// Clears a kept name that cannot be used and says why; empty when it can.
std::string checkKept(std::string& name, const std::vector<std::string>& listed, SoundDirection direction,
                      const char* what, std::uint32_t rate) {
    if (name.empty()) return {};
    std::string why;
    if (std::find(listed.begin(), listed.end(), name) == listed.end()) {
        why = "non trovato";
    } else if (direction == SoundDirection::Playback && !deviceOpens(direction, name, rate)) {
        // Only the output is tried: opening an input at start would switch on a microphone.
        why = "non si apre";
    } else {
        return {};
    }
    std::string message = std::string(what) + " \"" + name + "\" " + why + ": uso il predefinito di sistema.";
    name.clear();
    return message;
}

// Opens the new output device away from the lock when sound would move to it; the switch
// itself happens under the lock.
bool switchOutput(AppState& app, const std::string& name) {
    bool moves = false;
    std::int32_t rate = 0;
    {
        const SoundState::Locked s = app.sound.lock();
        moves = s->output.switchMovesSound();
        rate = s->output.sampleRate;
    }
    if (!moves) return true;
    OwnedSound opened(soundOpenPlayback(static_cast<std::uint32_t>(rate), AudioOutputDevice::kChannels, name));
    if (opened == nullptr) return false;
    return app.sound.lock()->output.switchTo(std::move(opened));
}

bool switchInput(AppState& app, const std::string& name) {
    bool moves = false;
    std::uint64_t rate = 0;
    {
        const SoundState::Locked s = app.sound.lock();
        moves = s->input.switchMovesCapture();
        rate = s->input.sampleRate;
    }
    if (!moves) return true;
    OwnedSound started = AudioInputDevice::openStarted(rate, name);
    if (started == nullptr) return false;
    const SoundState::Locked s = app.sound.lock();
    return s->input.switchTo(s->generator, std::move(started));
}

}  // namespace

void refreshSoundDevices(AppState& app) {
    app.outputDeviceList = soundDeviceNames(SoundDirection::Playback);
    app.inputDeviceList = soundDeviceNames(SoundDirection::Capture);
}

void chooseOutputDevice(AppState& app, const std::string& name) {
    if (name == app.outputDeviceName) return;
    if (!switchOutput(app, name)) {
        app.statusLog = "Impossibile aprire il dispositivo uscita " + shownName(name) + ": l'uscita resta su " +
                        shownName(app.outputDeviceName) + ".";
        return;
    }
    app.outputDeviceName = name;
    // The last run's outcome was the other device's: the kept figures of this one show instead.
    app.calibrationText.clear();
    app.statusLog = "Dispositivo uscita: " + shownName(name) + ".";
}

void chooseInputDevice(AppState& app, const std::string& name) {
    if (name == app.inputDeviceName) return;
    if (!switchInput(app, name)) {
        app.statusLog = "Impossibile aprire il dispositivo ingresso " + shownName(name) + ": la cattura resta su " +
                        shownName(app.inputDeviceName) + ".";
        return;
    }
    app.inputDeviceName = name;
    app.calibrationText.clear();
    app.statusLog = "Dispositivo ingresso: " + shownName(name) + ".";
}

void checkKeptDevices(AppState& app) {
    // Nothing kept: the sound system is not even started.
    if (app.outputDeviceName.empty() && app.inputDeviceName.empty()) return;
    refreshSoundDevices(app);
    const auto rate = static_cast<std::uint32_t>(std::max<std::int32_t>(1, app.sampleRateSetting));
    const std::string output =
        checkKept(app.outputDeviceName, app.outputDeviceList, SoundDirection::Playback, "Dispositivo uscita", rate);
    const std::string input =
        checkKept(app.inputDeviceName, app.inputDeviceList, SoundDirection::Capture, "Dispositivo ingresso", rate);
    if (output.empty() && input.empty()) return;
    app.statusLog = output.empty() ? input : input.empty() ? output : output + " " + input;
}

}  // namespace veltrano
