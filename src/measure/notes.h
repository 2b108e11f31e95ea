// SPDX-License-Identifier: GPL-3.0-or-later
// The nearest equal-tempered note to a frequency, in Italian names with the octave (La4 is
// the A above middle C, Do4 middle C), and how far from it the frequency lies in cents.
#pragma once

#include <optional>
#include <string>

namespace veltrano {

inline constexpr double kDefaultReferencePitch = 440.0;  // La4, Hz

struct NearestNote {
    std::string name;    // "La4", "Do#-1"
    double cents = 0.0;  // -50 .. +50: the frequency's distance from the note
};

// Empty unless `hz` and `reference` (the pitch of La4) are finite and positive.
std::optional<NearestNote> nearestNote(double hz, double reference = kDefaultReferencePitch);

// The equal-tempered pitch of the note nearest `hz` at `reference` (La4), the same figure for
// every frequency near that note; 0 when there is none.
double nearestNoteHz(double hz, double reference = kDefaultReferencePitch);

// "+11.76", "-3.50", "+0.00": the cents with their sign and two decimals.
std::string centsText(double cents);

// "La4 +11.76 cent"
std::string nearestNoteText(const NearestNote& note);

}  // namespace veltrano
