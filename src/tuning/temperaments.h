// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in tunings, each a Scale of exact pitches from Do: equal divisions, Pythagorean,
// 5-limit just, quarter-comma meantone and the well temperaments, with Italian note names
// where the tuning has them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tuning/scale.h"

namespace veltrano {

struct Temperament {
    std::string id;    // the command line's name: "vallotti", "equabile31"
    std::string name;  // the window's: "Vallotti", "Equabile 31"
    Scale scale;
};

// Every built-in tuning, in the window's order.
const std::vector<Temperament>& temperaments();
// The built-in called `id` (or by its window name), or nothing.
const Temperament* findTemperament(std::string_view id);

}  // namespace veltrano
