// SPDX-License-Identifier: GPL-3.0-or-later
// veltrano-cli: the formula engine, the radar and the .onto files without a window.
#include <iostream>
#include <new>

#include "cli/commands.h"
#include "cli/usage_error.h"
#include "veltrano_version.h"

int main(int argc, char** argv) {
    CLI::App app{"Veltrano da riga di comando: motore delle formule esatte senza finestra."};
    app.require_subcommand(1);
    app.set_version_flag("--version", veltrano::kVersionText);
    int exitCode = 0;
    veltrano::addEvalCommand(app, exitCode);
    veltrano::addInspectCommand(app, exitCode);
    veltrano::addSaveCommand(app, exitCode);
    veltrano::addRadarCommand(app, exitCode);
    veltrano::addRenderCommand(app, exitCode);
    veltrano::addMeasureCommand(app, exitCode);
    veltrano::addAnalyzeCommand(app, exitCode);
    veltrano::addResponseCommand(app, exitCode);
    veltrano::addScaleCommand(app, exitCode);
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "Errore: " << veltrano::usageErrorText(e) << "\n\n";
        const auto chosen = app.get_subcommands();
        std::cerr << (chosen.empty() ? app.help() : chosen.back()->help());
        return 2;
    } catch (const std::bad_alloc&) {
        // What the window reports on its status line; nothing has been written.
        std::cerr << "Memoria insufficiente: operazione annullata.\n";
        return 1;
    }
    return exitCode;
}
