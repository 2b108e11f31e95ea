// SPDX-License-Identifier: GPL-3.0-or-later
// veltrano-cli radar [--cycles N] FORMULA: the radar lock without a window (evaluate, expand
// to 220 decimals, run the scissor radar), or --target TEXT to run the radar on a decimal
// text directly. Prints the final fraction, the texts and the convergence table, or --json.
// A formula the window would refuse is refused here too, exit code 1.
#include <iostream>
#include <memory>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "radar/radar_lock.h"

namespace veltrano {

namespace {

// Writes a RadarResult in one of two forms. The JSON form is a single compact object with every
// recorded step in a steps array. The text form is a header block followed by a tab-separated
// convergence table with one row per step. The fraction is printed as stored, without reduction.
void printRadar(const RadarResult& r, bool asJson, std::ostream& out) {
    if (asJson) {
        nlohmann::ordered_json j;
        j["num"] = r.fraction.num.toString();
        j["den"] = r.fraction.den.toString();
        j["precision"] = r.precision;
        j["numeratorText"] = r.numeratorText;
        j["denominatorText"] = r.denominatorText;
        j["ratioText"] = r.ratioText;
        // steps is set to an empty array first, so a result with no recorded steps still carries a
        // steps key holding [].
        j["steps"] = nlohmann::ordered_json::array();
        for (const RadarStep& s : r.steps) {
            j["steps"].push_back(nlohmann::ordered_json{{"cycle", s.cycle},
                                                        {"numeratorText", s.numeratorText},
                                                        {"denominatorText", s.denominatorText},
                                                        {"ratioText", s.ratioText},
                                                        {"residualText", s.residualText}});
        }
        out << j.dump() << '\n';
        return;
    }
    // Text form: labelled summary lines, a blank line, then the table header whose columns match
    // the per-step fields below.
    out << "Frazione (non ridotta): " << r.fraction.num.toString() << " / " << r.fraction.den.toString() << '\n'
        << "Precisione:         " << r.precision << " decimali\n"
        << "Numeratore (Num):   " << r.numeratorText << '\n'
        << "Denominatore (Den): " << r.denominatorText << '\n'
        << "Frequenza / Stato:  " << r.ratioText << " Hz\n"
        << "Passi registrati:   " << r.steps.size() << "\n\n"
        << "TABELLA CONVERGENZA RADAR A FORBICE (BRACCIA + MANO):\n"
        << "Ciclo\tNumeratore\tDenominatore\tRapporto (Hz)\tScarto Residuo\n";
    for (const RadarStep& s : r.steps) {
        out << s.cycle << '\t' << s.numeratorText << '\t' << s.denominatorText << '\t' << s.ratioText << '\t'
            << s.residualText << '\n';
    }
}

}  // namespace

void addRadarCommand(CLI::App& app, int& exitCode) {
    CLI::App* cmd = app.add_subcommand(
        "radar", "Aggancio via radar a forbice: la formula a 220 decimali, avvicinata da una frazione "
                 "(usa -- prima di una formula che inizia con '-').");
    auto formula = std::make_shared<std::string>();
    auto target = std::make_shared<std::string>();
    // The cycle count starts at the panel's default and is range-checked against the same bounds
    // the help text shows.
    auto cycles = std::make_shared<int>(kDefaultRadarCycles);
    auto asJson = std::make_shared<bool>(false);
    // One length check, built once, is attached to both FORMULA and --target.
    const auto checkLength = lengthCheck("Il testo");
    CLI::Option* formulaOption =
        cmd->add_option("FORMULA", *formula, "La formula, tra virgolette: es. \"432 * Phi / rad2\"")->check(checkLength);
    // --target must pass the length check and read as plain decimal text, otherwise
    // kRadarTargetMessage is the error. It excludes FORMULA, so at most one of the two reaches the
    // callback.
    CLI::Option* targetOption =
        cmd->add_option("--target", *target, "Un numero decimale (\".\" o \",\") al posto della formula")
            ->check(checkLength)
            ->check([](const std::string& text) { return isPlainDecimalText(text) ? std::string() : kRadarTargetMessage; })
            ->excludes(formulaOption);
    cmd->add_option("--cycles", *cycles,
                    "Cicli Radar, come nel pannello (" + rangeText(kMinRadarCycles, kMaxRadarCycles) +
                        "; predefinito " + std::to_string(kDefaultRadarCycles) + ")")
        ->check(CLI::Range(kMinRadarCycles, kMaxRadarCycles));
    cmd->add_flag("--json", *asJson,
                  "Un oggetto JSON con num, den, precision, numeratorText, denominatorText, ratioText, steps");
    cmd->callback([formula, target, formulaOption, targetOption, cycles, asJson, &exitCode] {
        // Neither input is marked required, since either one can supply the value. This check
        // makes one of them mandatory and reports the lack through CLI11 as a validation error.
        if (formulaOption->count() == 0 && targetOption->count() == 0) {
            throw CLI::ValidationError("FORMULA", "serve una formula oppure --target");
        }
        RadarResult result;
        // Without --target the formula goes through radarLockCheckedFormula, which can refuse it.
        // A refusal prints its reason and the log on stderr and sets exit code 1.
        if (targetOption->count() == 0) {
            RadarLock lock = radarLockCheckedFormula(*formula, *cycles);
            if (lock.refused) {
                std::cerr << lock.refusal << '\n' << lock.log;
                exitCode = 1;
                return;
            }
            result = std::move(lock.radar);
        } else {
            // A --target text is handed straight to radarLockText with the same cycle count; only
            // its option checks stand before it.
            result = radarLockText(*target, *cycles);
        }
        // Either path can stop at the work limit. Such a partial result is never printed, and the
        // exit code is 1.
        if (result.stoppedByWorkLimit) {
            std::cerr << kRadarTooMuchWorkMessage << '\n';
            exitCode = 1;
            return;
        }
        printRadar(result, *asJson, std::cout);
        exitCode = 0;
    });
}

}  // namespace veltrano
