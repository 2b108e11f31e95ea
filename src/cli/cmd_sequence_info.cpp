// SPDX-License-Identifier: GPL-3.0-or-later
// veltrano-cli inspect FILE.sequenza: the checked sequence line by line (the time as written,
// the formula, its exact frequency, every value the line sounds with, "->" for a glide) and
// its whole length; what a line makes above half the rate is said on standard error. A faulty
// sequence prints its "Riga N: ..." and exits with 1.
#include <charconv>
#include <cstdint>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "base/number_text.h"
#include "cli/commands.h"
#include "generator/generator_state.h"
#include "persist/sequence_file.h"

namespace veltrano {

namespace {

// An exact value as a sequence writes it: "10", "7.83" (no ".0" on a whole number).
std::string valueText(const BigFraction& value) {
    std::string text = value.toDecimalString(kFrequencyDecimals);
    if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0) text.resize(text.size() - 2);
    return text;
}

// The same value as a double with that text, so that JSON shows 0.15 too.
double weightNumber(float value) {
    const std::string text = numberText(value);
    double read = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), read);
    return read;
}

struct Clock {
    std::string clock;    // "30:00", "1:02:03.5"
    std::string seconds;  // "1800", "3723.5"
};

// Times are at most 24 hours; beyond nine decimals they are rounded.
Clock clockOf(const BigFraction& seconds) {
    const std::string text = seconds.toDecimalString(9);
    const std::size_t point = text.find('.');
    std::uint64_t whole = 0;
    std::from_chars(text.data(), text.data() + point, whole);
    std::string fraction = text.substr(point + 1);
    if (fraction == "0") fraction.clear();
    const std::string tail = fraction.empty() ? std::string() : "." + fraction;
    const auto twoDigits = [](std::uint64_t n) { return std::string(n < 10 ? "0" : "") + numberText(n); };
    const std::uint64_t hours = whole / 3600;
    const std::uint64_t minutes = whole % 3600 / 60;
    Clock c;
    c.clock = hours > 0 ? numberText(hours) + ":" + twoDigits(minutes) : numberText(minutes);
    c.clock += ":" + twoDigits(whole % 60) + tail;
    c.seconds = numberText(whole) + tail;
    return c;
}

std::string optionsText(const SequenceValues& v) {
    return "binaurale=" + valueText(v.binaural) + " isocrono=" + valueText(v.isochronic) +
           " fond=" + numberText(v.fundamental) + " ottava=" + numberText(v.octave) + " quinta=" + numberText(v.fifth) +
           " phi=" + numberText(v.phi) + " volume=" + numberText(v.volume) + " rumore=" + noiseColourName(v.noise) + ":" +
           numberText(v.noiseLevel);
}

nlohmann::ordered_json lineJson(const SequenceLine& line) {
    const SequenceValues& v = line.values;
    nlohmann::ordered_json j;
    j["line"] = line.lineNumber;
    j["time"] = line.time;
    j["start"] = clockOf(line.start).seconds;
    j["formula"] = line.formula;
    j["num"] = v.frequency.num.toString();
    j["den"] = v.frequency.den.toString();
    j["frequency"] = v.frequency.toDecimalString(kFrequencyDecimals);
    j["binaural"] = valueText(v.binaural);
    j["isochronic"] = valueText(v.isochronic);
    j["fundamental"] = weightNumber(v.fundamental);
    j["octave"] = weightNumber(v.octave);
    j["fifth"] = weightNumber(v.fifth);
    j["phi"] = weightNumber(v.phi);
    j["volume"] = weightNumber(v.volume);
    j["noise"] = noiseColourName(v.noise);
    j["noiseLevel"] = weightNumber(v.noiseLevel);
    j["glide"] = line.glide;
    return j;
}

}  // namespace

int inspectSequence(const std::string& path, bool asJson, std::uint64_t rate) {
    const SequenceCheck checked = readSequenceFile(path);
    if (!checked.ok) {
        std::cerr << checked.message << '\n';
        return 1;
    }
    for (const std::string& note : checked.notes) std::cerr << note << '\n';
    const Sequence& s = checked.sequence;
    for (const std::string& warning : sequenceAliasingWarnings(s, rate)) std::cerr << warning << '\n';
    const Clock total = clockOf(s.end);
    if (asJson) {
        nlohmann::ordered_json j;
        j["name"] = s.name;
        j["lines"] = nlohmann::ordered_json::array();
        for (const SequenceLine& line : s.lines) j["lines"].push_back(lineJson(line));
        j["end"] = total.seconds;
        j["duration"] = total.clock;
        // Formulas and names are checked UTF-8; replacing stray bytes keeps any slip from aborting.
        std::cout << j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
        return 0;
    }
    std::cout << "Sequenza:      " << s.name << '\n';
    for (const SequenceLine& line : s.lines) {
        std::cout << "Riga " << numberText(line.lineNumber) << "  " << line.time << "  " << line.formula << (line.glide ? "  ->" : "")
                  << '\n'
                  << "    Frequenza: " << line.values.frequency.toDecimalString(kFrequencyDecimals) << " Hz\n"
                  << "    Opzioni:   " << optionsText(line.values) << '\n';
    }
    std::cout << "Durata totale: " << total.clock << " (" << total.seconds << " s)\n";
    return 0;
}

}  // namespace veltrano
