// SPDX-License-Identifier: GPL-3.0-or-later
// render --steps FROM:TO:PER_OCTAVE and render --imd smpte|ccif: the bench's test signals
// written as audio files, beside render's formulas and sequences.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace veltrano {

struct TestSignalRequest {
    std::string steps;  // "FROM:TO:PER_OCTAVE"
    std::string imd;    // "smpte" or "ccif"
};

struct TestSignalOptions {
    CLI::Option* steps = nullptr;
    CLI::Option* imd = nullptr;
    bool asked() const { return steps->count() > 0 || imd->count() > 0; }
};

TestSignalOptions addTestSignalOptions(CLI::App* cmd, TestSignalRequest& q);

// The test signal asked for, written to `path` in `format` at `rate`; the twin tone lasts
// `seconds` (10 when not given). Options that do not go with it (`clashes` given on the
// command line) are refused with exit code 2.
int renderTestSignal(const TestSignalRequest& q, const std::vector<const CLI::Option*>& clashes, const std::string& path,
                     const std::string& format, std::int32_t rate, const CLI::Option* seconds, double secondsValue);

// "FROM:TO:PER_OCTAVE" read, "" or the reason; the defaults for an empty text.
std::string readSteps(const std::string& text, double& from, double& to, double& perOctave);

}  // namespace veltrano
