// SPDX-License-Identifier: GPL-3.0-or-later
// The row of the two sound device combos, "Dispositivo uscita" and "Dispositivo ingresso".
#pragma once

#include "app/state/app_state.h"
#include "app/views/button_trail.h"

namespace veltrano {

// Each combo lists "Predefinito di sistema" and then the system's devices, asked for again
// whenever the combo opens (devices come and go). In the trail, the combos are widgets by
// their labels and, while one is open, each entry is a widget named "<combo> > <entry>".
void drawDeviceRow(AppState& app, ButtonTrail& trail);

}  // namespace veltrano
