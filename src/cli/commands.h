// The subcommands of veltrano-cli. Each adds itself to the app and, when it runs, stores the
// process exit code in exitCode (usage errors never reach it: the parser exits with 2).
#pragma once

#include <CLI/CLI.hpp>

#include <cstddef>
#include <string>

namespace veltrano {

// The same room the window's formula field has.
inline constexpr std::size_t kMaxInputLength = 4095;

// A check for a text option: `message` when the text is longer than kMaxInputLength.
inline auto lengthCheck(const char* message) {
    return [message](const std::string& text) {
        return text.size() > kMaxInputLength ? std::string(message) : std::string();
    };
}

void addEvalCommand(CLI::App& app, int& exitCode);
void addInspectCommand(CLI::App& app, int& exitCode);
void addSaveCommand(CLI::App& app, int& exitCode);
void addRadarCommand(CLI::App& app, int& exitCode);
void addRenderCommand(CLI::App& app, int& exitCode);
void addMeasureCommand(CLI::App& app, int& exitCode);

}  // namespace veltrano
