// The subcommands of veltrano-cli. Each adds itself to the app and, when it runs, stores the
// process exit code in exitCode (usage errors never reach it: the parser exits with 2).
#pragma once

#include <CLI/CLI.hpp>

namespace veltrano {

void addEvalCommand(CLI::App& app, int& exitCode);
void addInspectCommand(CLI::App& app, int& exitCode);
void addSaveCommand(CLI::App& app, int& exitCode);
void addRadarCommand(CLI::App& app, int& exitCode);

}  // namespace veltrano
