// SPDX-License-Identifier: GPL-3.0-or-later
// veltrano-cli eval FORMULA: the exact fraction, the N : 0 = N trigger, the frequency with 80
// decimals and the engine's log, for a person or (--json) for a program. A faulty formula is
// an answer, not a failure: the log tells, and the exit code stays 0.
#include <iostream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "formula/evaluate_formula.h"
#include "generator/generator_state.h"

namespace veltrano {

namespace {

void printEvaluation(const std::string& formula, bool asJson, std::ostream& out) {
    std::string log;
    const BigFraction value = evaluateFormula(formula, log);
    const std::string frequency = value.toDecimalString(kFrequencyDecimals);
    if (asJson) {
        nlohmann::ordered_json j;
        j["num"] = value.num.toString();
        j["den"] = value.den.toString();
        j["zeroDivTrigger"] = value.zeroDivTrigger;
        j["log"] = log;
        j["frequency"] = frequency;
        // The log holds only valid UTF-8; replacing stray bytes keeps any slip from aborting.
        out << j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
        return;
    }
    out << "Numeratore (Num):   " << value.num.toString() << '\n'
        << "Denominatore (Den): " << value.den.toString() << '\n'
        << "Trigger N:0=N:      " << (value.zeroDivTrigger ? "si" : "no") << '\n'
        << "Frequenza / Stato:  " << frequency << " Hz\n"
        << "Log:\n"
        << log;
}

}  // namespace

void addEvalCommand(CLI::App& app, int& exitCode) {
    CLI::App* cmd = app.add_subcommand("eval", "Valuta una formula in frazione esatta (usa -- prima di una formula che inizia con '-').");
    auto formula = std::make_shared<std::string>();
    auto asJson = std::make_shared<bool>(false);
    cmd->add_option("FORMULA", *formula, "La formula, tra virgolette: es. \"432 * Phi / rad2\"")
        ->required()
        ->check(lengthCheck("La formula"));
    cmd->add_flag("--json", *asJson, "Un oggetto JSON con num, den, zeroDivTrigger, log, frequency");
    cmd->callback([formula, asJson, &exitCode] {
        printEvaluation(*formula, *asJson, std::cout);
        exitCode = 0;
    });
}

}  // namespace veltrano
