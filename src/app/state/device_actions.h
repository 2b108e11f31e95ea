// SPDX-License-Identifier: GPL-3.0-or-later
// Choosing the sound devices: the lists the panel's combos show, a choice that moves a
// running output or capture to the new device, and the check of the devices kept from the
// last session (no GUI here).
#pragma once

#include <string>

#include "app/state/app_state.h"

namespace veltrano {

// The combos' first entry, standing for the empty name.
inline constexpr const char* kSystemDefaultDevice = "Predefinito di sistema";

// Lists the playback and capture devices into the AppState's lists. Takes no lock: listing
// may wait on the sound server and must never hold up the sound thread.
void refreshSoundDevices(AppState& app);

// "Dispositivo uscita" / "Dispositivo ingresso" (empty: the system default). A running
// output or capture moves to the new device at once; when that device does not open the
// status line says so and the choice, the sound and the capture stay as they were.
void chooseOutputDevice(AppState& app, const std::string& name);
void chooseInputDevice(AppState& app, const std::string& name);

// Once, after the settings are read: a kept device that is no longer listed or does not
// open gives way to the system default, and the status line says so.
void checkKeptDevices(AppState& app);

}  // namespace veltrano
