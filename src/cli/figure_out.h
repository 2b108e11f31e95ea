// SPDX-License-Identifier: GPL-3.0-or-later
// A measured figure as the analysing subcommands print it: JSON null and "n.d." for a figure
// that could not be worked out (an infinite ratio, no noise at all).
#pragma once

#include <nlohmann/json.hpp>

#include <cmath>
#include <string>

#include "measure/figure_text.h"

namespace veltrano {

inline nlohmann::json jsonFigure(double value) {
    return std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(nullptr);
}

inline std::string figureOut(double value, int decimals) {
    return std::isfinite(value) ? signlessZeroText(value, decimals) : "n.d.";
}

}  // namespace veltrano
