// SPDX-License-Identifier: GPL-3.0-or-later
// Notes of equal temperament: twelve semitones to the octave, each 2^(1/12) above the last,
// counted from La4 at the reference pitch; La4 is note 69 of the MIDI numbering, whose
// octaves start at Do.
#include "measure/notes.h"

#include <array>
#include <cmath>

#include "base/number_text.h"

namespace veltrano {

namespace {

constexpr std::array<const char*, 12> kNames = {"Do", "Do#", "Re", "Re#", "Mi", "Fa", "Fa#", "Sol", "Sol#", "La", "La#", "Si"};
constexpr int kLa4 = 69;

// Semitones from the reference to `hz`, and to the nearest note; empty when there is none.
struct Semitones {
    double exact;
    double nearest;
};

std::optional<Semitones> semitonesFrom(double hz, double reference) {
    if (!(std::isfinite(hz) && hz > 0.0 && std::isfinite(reference) && reference > 0.0)) return std::nullopt;
    const double semitones = 12.0 * std::log2(hz / reference);
    const double nearest = std::round(semitones);
    // Beyond any octave a number can name, there is no note.
    if (!(std::fabs(nearest) < 1e6)) return std::nullopt;
    return Semitones{semitones, nearest};
}

}  // namespace

std::optional<NearestNote> nearestNote(double hz, double reference) {
    const std::optional<Semitones> s = semitonesFrom(hz, reference);
    if (!s) return std::nullopt;
    const double semitones = s->exact;
    const double nearest = s->nearest;
    const int note = kLa4 + static_cast<int>(nearest);
    // Octaves and names by floor division, so that notes below Do-1 keep their names.
    const int octave = (note >= 0 ? note / 12 : (note - 11) / 12) - 1;
    const int index = note - 12 * (octave + 1);
    NearestNote n;
    n.name = std::string(kNames[static_cast<std::size_t>(index)]) + std::to_string(octave);
    n.cents = 100.0 * (semitones - nearest);
    return n;
}

double nearestNoteHz(double hz, double reference) {
    const std::optional<Semitones> s = semitonesFrom(hz, reference);
    return s ? reference * std::exp2(s->nearest / 12.0) : 0.0;
}

std::string centsText(double cents) {
    std::string text = fixedText(cents, 2);
    // A value that rounds to zero shows no minus sign.
    if (text == "-0.00") text = "0.00";
    return text.front() == '-' ? text : "+" + text;
}

std::string nearestNoteText(const NearestNote& note) { return note.name + " " + centsText(note.cents) + " cent"; }

}  // namespace veltrano
