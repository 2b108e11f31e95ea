// SPDX-License-Identifier: GPL-3.0-or-later
// The subcommands of veltrano-cli. Each adds itself to the app and, when it runs, stores the
// process exit code in exitCode (usage errors never reach it: the parser exits with 2).
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>

#include "formula/formula_lock.h"

namespace veltrano {

// A check for a text option, which has the room of the window's formula field: "<subject>
// supera 4095 caratteri." when the text is longer.
inline auto lengthCheck(const char* subject) {
    const std::string message = std::string(subject) + " supera " + std::to_string(kMaxFormulaLength) + " caratteri.";
    return [message](const std::string& text) { return text.size() > kMaxFormulaLength ? message : std::string(); };
}

// "low..high", as the help texts show a bound setting.
inline std::string rangeText(std::int32_t low, std::int32_t high) {
    return std::to_string(low) + ".." + std::to_string(high);
}

void addEvalCommand(CLI::App& app, int& exitCode);
void addInspectCommand(CLI::App& app, int& exitCode);
void addSaveCommand(CLI::App& app, int& exitCode);
void addRadarCommand(CLI::App& app, int& exitCode);
void addRenderCommand(CLI::App& app, int& exitCode);
void addMeasureCommand(CLI::App& app, int& exitCode);

}  // namespace veltrano
