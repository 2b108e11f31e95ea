// SPDX-License-Identifier: GPL-3.0-or-later
// The short help shown over a control whose label does not say what it does. Every control
// passes through the trail with its label (ButtonTrail::recordLastItem), so the help is
// kept in one table by that label.
#pragma once

#include <string_view>
#include <vector>

namespace veltrano {

// The help text for a control's label, or null when its label says enough.
const char* controlHelp(std::string_view label);

// Every label that has a help text.
std::vector<std::string_view> labelsWithHelp();

// Shows the help of the last drawn item once the mouse has rested on it for a moment.
void showControlHelp(std::string_view label);

}  // namespace veltrano
