// SPDX-License-Identifier: GPL-3.0-or-later
// veltrano-cli save FORMULA --out FILE [--rate R]: the direct lock of a formula written
// as a version-2 .onto file. A formula whose log reports an error is refused, as the
// lock button refuses it, and nothing is written.
#include <iostream>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "formula/formula_lock.h"
#include "generator/generator_state.h"
#include "persist/onto_file.h"

namespace veltrano {

namespace {

int saveFormula(const std::string& formula, const std::string& path, std::int32_t rate) {
    const FormulaLock lock = lockFormula(formula);
    if (lock.refused) {
        std::cerr << lock.refusal << '\n' << lock.log;
        return 1;
    }
    GeneratorState generator;
    generator.lockToFraction(lock.fraction.num, lock.fraction.den, static_cast<std::uint64_t>(rate),
                             GeneratorSource::DirectLock);
    const std::string warning = aboveHalfRateWarning(generator.numerator, generator.denominator, generator.sampleRate);
    if (!warning.empty()) std::cerr << warning << '\n';
    SaveFailure failure;
    const SaveOutcome saved = writeOntoFile(path, generator, &failure);
    if (saved != SaveOutcome::Saved) {
        std::cerr << saveFailureMessage(saved, failure) << '\n';
        return 1;
    }
    std::cout << "File .onto salvato: " << path << '\n';
    return 0;
}

}  // namespace

void addSaveCommand(CLI::App& app, int& exitCode) {
    CLI::App* cmd = app.add_subcommand("save", "Aggancio diretto di una formula salvato in un file .onto (versione 2).");
    auto formula = std::make_shared<std::string>();
    auto path = std::make_shared<std::string>();
    auto rate = std::make_shared<std::int32_t>(kDefaultSampleRate);
    cmd->add_option("FORMULA", *formula, "La formula, tra virgolette: es. \"432 * Phi / rad2\"")
        ->required()
        ->check(lengthCheck("La formula"));
    cmd->add_option("--out", *path, "Il file .onto da scrivere")->required();
    cmd->add_option("--rate", *rate, "Clock / SR (Hz), " + rangeText(kMinSampleRate, kMaxSampleRate))
        ->check(CLI::Range(kMinSampleRate, kMaxSampleRate));
    cmd->callback([formula, path, rate, &exitCode] { exitCode = saveFormula(*formula, *path, *rate); });
}

}  // namespace veltrano
