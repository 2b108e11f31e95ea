// SPDX-License-Identifier: GPL-3.0-or-later
// The chord reader: the text is bounded before any formula runs; each voice's formula takes the
// direct lock's step, so a faulty one is told with the formula field's own words.
#include "persist/chord_text.h"

#include <charconv>
#include <cmath>

#include "base/number_text.h"
#include "formula/formula_lock.h"

namespace veltrano {

namespace {

// Trims spaces and tabs only; other whitespace stays in the part.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

ChordCheck refused(std::string message) {
    ChordCheck c;
    c.message = std::move(message);
    return c;
}

}  // namespace

ChordCheck readChord(std::string_view text) {
    // The bound comes first, so the voice count and every formula run only on text of bounded
    // size.
    if (text.size() > kMaxChordTextLength) {
        return refused("Accordo troppo lungo (al massimo " + numberText(kMaxChordTextLength) + " caratteri).");
    }
    ChordCheck out;
    out.ok = true;
    // Blank text is an empty chord, not a refusal.
    if (trimmed(text).empty()) return out;
    std::size_t voices = 1;
    // Voices are the commas plus one, so "3/2,,5/4" counts three and its empty middle voice is
    // refused below as missing its ratio.
    for (char c : text) voices += c == ',' ? 1 : 0;
    if (voices > kMaxChordVoices) {
        return refused("Accordo con troppe voci (al massimo " + numberText(kMaxChordVoices) + ").");
    }
    std::size_t from = 0;
    for (std::size_t n = 1; n <= voices; ++n) {
        // On the last voice find gives npos, clamped here to the text's end.
        const std::size_t comma = std::min(text.find(',', from), text.size());
        std::string_view part = trimmed(text.substr(from, comma - from));
        from = comma + 1;
        const std::string tag = "Accordo, voce " + numberText(n) + ": ";
        ChordVoice voice;
        const std::size_t at = part.find('@');
        if (at != std::string_view::npos) {
            const std::string_view weight = trimmed(part.substr(at + 1));
            double w = -1.0;
            const auto [end, error] = std::from_chars(weight.data(), weight.data() + weight.size(), w);
            // The weight after the first '@' must parse whole as a number from 0 to 1; !(w >= 0.0)
            // also turns away NaN. "5/4 @ 0.5" leaves weight 0.5 and part "5/4".
            if (weight.empty() || error != std::errc() || end != weight.data() + weight.size() || !(w >= 0.0) ||
                w > 1.0) {
                return refused(tag + "il peso va da 0 a 1: \"" + std::string(weight) + "\".");
            }
            voice.weight = static_cast<float>(w);
            part = trimmed(part.substr(0, at));
        }
        if (part.empty()) return refused(tag + "manca il rapporto.");
        const FormulaLock lock = lockFormula(std::string(part));
        if (lock.refused) return refused(tag + lock.refusal);
        // A ratio is above zero when its numerator is not zero and both signs agree; -3/-2 passes
        // and is stored as 3/2 after abs and reduction.
        if (lock.fraction.num.isZero() || lock.fraction.num.isNegative() != lock.fraction.den.isNegative()) {
            return refused(tag + "il rapporto " + std::string(part) + " non è sopra zero.");
        }
        voice.ratio = BigFraction::reduced(lock.fraction.num.abs(), lock.fraction.den.abs());
        voice.approximate = lock.approximate;
        // The kept text is the trimmed ratio alone, without its weight.
        voice.text = std::string(part);
        out.chord.push_back(std::move(voice));
    }
    return out;
}

}  // namespace veltrano
