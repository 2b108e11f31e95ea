// SPDX-License-Identifier: GPL-3.0-or-later
// The scale the "Scala" view shows: the tuning, its keys and the key last pressed, kept in
// AppState and worked by scale_actions.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tuning/nearest_degree.h"
#include "tuning/scale.h"

namespace veltrano {

struct ScaleShown {
    std::string name;  // the file's name or the built-in's
    std::string path;  // the file, empty for a built-in
    std::string mapPath;  // the .kbm, when one is applied
    Scale scale;
    std::optional<KeyboardMap> map;
    std::vector<TunedKey> keys;
    DegreeLocator locator;
    std::string summary;  // "Scala: just12.scl · 12 note · periodo 2/1"
    std::string la4Formula;  // "La4 (Hz)" when the keys were tuned, for a scale without a map
    int selectedKey = -1;
    std::vector<IntervalBeat> beats;  // of the selected key
};

}  // namespace veltrano
