// SPDX-License-Identifier: GPL-3.0-or-later
// One table of the noise colours' names, read both ways.
#include "generator/noise_colour.h"

namespace veltrano {

namespace {

struct NoiseName {
    const char* name;
    NoiseColour colour;
};

constexpr NoiseName kNoiseColours[] = {
    {"bianco", NoiseColour::White}, {"rosa", NoiseColour::Pink}, {"marrone", NoiseColour::Brown}};

}  // namespace

const char* noiseColourName(NoiseColour colour) {
    for (const NoiseName& n : kNoiseColours) {
        if (n.colour == colour) return n.name;
    }
    return kNoiseColours[0].name;
}

std::optional<NoiseColour> noiseColourNamed(std::string_view name) {
    for (const NoiseName& n : kNoiseColours) {
        if (n.name == name) return n.colour;
    }
    return std::nullopt;
}

}  // namespace veltrano
