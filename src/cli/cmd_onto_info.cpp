// SPDX-License-Identifier: GPL-3.0-or-later
// veltrano-cli inspect FILE: what a .onto file holds, read exactly as the load button
// reads it (a file the tool would refuse is refused here, exit code 1). A `.sequenza` file
// is shown by cmd_sequence_info.cpp.
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bigmath/big_fraction.h"
#include "cli/commands.h"
#include "persist/sequence_file.h"
#include "persist/onto_file.h"

namespace veltrano {

namespace {

// Reads the file through readOntoContent, warns on stderr when a fraction tone is above half its
// rate, then prints either one JSON line or an Italian text listing. It returns 0 when something
// was shown and 1 when the file is refused or memory runs out.
int inspectFile(const std::string& path, bool asJson) {
    std::optional<OntoContent> content;
    try {
        // An empty optional means the file was refused. A bad_alloc thrown while reading is caught
        // here, so the command ends with exit code 1 and its own message instead of terminating.
        content = readOntoContent(path);
    } catch (const std::bad_alloc&) {
        std::cerr << kOntoOutOfMemoryMessage << '\n';
        return 1;
    }
    if (!content) {
        std::cerr << kOntoInvalidMessage << '\n';
        return 1;
    }
    const OntoContent& c = *content;
    // A .onto keeps no partials: its tone alone, at its own rate.
    if (c.mode == GeneratorMode::Fraction) {
        const std::string warning =
            aboveHalfRateWarning(c.numerator, c.denominator.isZero() ? BigInt(1) : c.denominator, c.sampleRate);
        if (!warning.empty()) std::cerr << warning << '\n';
    }
    // ordered_json keeps keys in insertion order, so version, mode and sampleRate come before the
    // mode-specific fields. The text form below reads num, den and frequency back from this
    // object, so both forms show the same digits.
    nlohmann::ordered_json j;
    j["version"] = c.version;
    // The mode is shown as the integer stored in the file, not as a name.
    const auto storedMode = static_cast<std::int32_t>(c.mode);
    const bool isFraction = c.mode == GeneratorMode::Fraction;
    j["mode"] = storedMode;
    j["sampleRate"] = c.sampleRate;
    if (isFraction) {
        // Only version 1 files carry a scale, so version 2 output has no scale key or line.
        if (c.version == 1) j["scale"] = c.scale;
        j["num"] = c.numerator.toString();
        j["den"] = c.denominator.toString();
        // The frequency is the exact fraction num/den, expanded to kFrequencyDecimals places.
        j["frequency"] = BigFraction(c.numerator, c.denominator).toDecimalString(kFrequencyDecimals);
    } else {
        // A trace-mode file holds samples; only their count is reported, never the values.
        j["samples"] = c.samples.size();
    }
    if (asJson) {
        std::cout << j.dump() << '\n';
        return 0;
    }
    // Text form: fixed-width Italian labels, with the mode number followed by its name in
    // brackets.
    std::cout << "Versione:           " << c.version << '\n'
              << "Modo:               " << storedMode << (isFraction ? " (frazione)" : " (traccia)") << '\n'
              << "Campionamento:      " << c.sampleRate << " Hz\n";
    if (isFraction) {
        if (c.version == 1) std::cout << "Scala:              " << c.scale << '\n';
        std::cout << "Numeratore (Num):   " << j["num"].get<std::string>() << '\n'
                  << "Denominatore (Den): " << j["den"].get<std::string>() << '\n'
                  << "Frequenza:          " << j["frequency"].get<std::string>() << " Hz\n";
    } else {
        std::cout << "Campioni:           " << c.samples.size() << '\n';
    }
    return 0;
}

}  // namespace

void addInspectCommand(CLI::App& app, int& exitCode) {
    CLI::App* cmd = app.add_subcommand("inspect", "Mostra il contenuto di un file .onto (versione 1 o 2) o di una sequenza .sequenza.");
    // Each option is bound into a shared_ptr so its value outlives this function and is still
    // reachable from the callback CLI11 runs after parsing.
    auto path = std::make_shared<std::string>();
    auto asJson = std::make_shared<bool>(false);
    auto rate = std::make_shared<std::int32_t>(kDefaultSampleRate);
    cmd->add_option("FILE", *path, "Il file .onto o .sequenza")->required();
    cmd->add_option("--rate", *rate,
                    "Clock / SR (Hz) a cui una sequenza si ascolta, per gli avvisi di aliasing, " +
                        rangeText(kMinSampleRate, kMaxSampleRate))
        ->check(CLI::Range(kMinSampleRate, kMaxSampleRate));
    cmd->add_flag("--json", *asJson,
                  "Un oggetto JSON: version, mode, sampleRate e num, den, frequency (modo 1) o samples (modo 2); "
                  "per una sequenza name, lines, end, duration");
    // The path decides the reader. A sequence path goes to inspectSequence with --rate, which it
    // uses for its aliasing warnings. Any other path goes to inspectFile, which takes no rate.
    cmd->callback([path, asJson, rate, &exitCode] {
        exitCode = isSequencePath(*path) ? inspectSequence(*path, *asJson, static_cast<std::uint64_t>(*rate))
                                         : inspectFile(*path, *asJson);
    });
}

}  // namespace veltrano
