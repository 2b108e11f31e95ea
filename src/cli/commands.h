// SPDX-License-Identifier: GPL-3.0-or-later
// The subcommands of veltrano-cli. Each adds itself to the app and, when it runs, stores the
// process exit code in exitCode (usage errors never reach it: the parser exits with 2).
#pragma once

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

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

// A number option whose text must be a finite value of T. CLI11's Range lets NaN through
// (every comparison with it is false), and a text too large for T is read as infinite, so
// both are refused here, before any range check, as usage errors: "nan non è un numero
// finito.", "1e39 è fuori scala.".
template <class T>
CLI::Option* addFiniteOption(CLI::App* cmd, const std::string& name, T& value, const std::string& help) {
    static_assert(std::is_floating_point_v<T>, "an integer option refuses nan and inf by itself");
    return cmd->add_option(name, value, help)->check([](const std::string& text) -> std::string {
        long double read = 0;
        // A text that is no number at all is left to the option's own conversion.
        if (!CLI::detail::lexical_cast(text, read)) return {};
        // A number read as infinite whose text does not name infinity ("inf", "infinity") is
        // too large, as is one past T.
        const bool namesInfinity = text.find_first_of("iI") != std::string::npos;
        if (std::isnan(read) || (std::isinf(read) && namesInfinity)) return text + " non è un numero finito.";
        if (!(std::fabs(read) <= std::numeric_limits<T>::max())) return text + " è fuori scala.";
        return {};
    });
}

void addEvalCommand(CLI::App& app, int& exitCode);
void addInspectCommand(CLI::App& app, int& exitCode);
// inspect FILE.sequenza (cmd_sequence_info.cpp): its lines as the player hears them and its
// length, and on standard error what they make above half of `rate`; the exit code.
int inspectSequence(const std::string& path, bool asJson, std::uint64_t rate);
void addSaveCommand(CLI::App& app, int& exitCode);
void addRadarCommand(CLI::App& app, int& exitCode);
void addRenderCommand(CLI::App& app, int& exitCode);
void addMeasureCommand(CLI::App& app, int& exitCode);
void addAnalyzeCommand(CLI::App& app, int& exitCode);
void addResponseCommand(CLI::App& app, int& exitCode);
void addScaleCommand(CLI::App& app, int& exitCode);

}  // namespace veltrano
