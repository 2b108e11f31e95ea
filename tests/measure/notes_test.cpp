// SPDX-License-Identifier: GPL-3.0-or-later
// Nearest notes, their pitches and cents across octaves and reference pitches, and the texts
// they give.
#include "measure/notes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace veltrano {
namespace {

TEST(Notes, NearestNoteAndCentsAcrossOctavesAndReferences) {
    struct Case {
        double hz, reference;
        const char* text;
    };
    const Case cases[] = {
        {440.0, 440.0, "La4 +0.00 cent"},
        {443.0, 440.0, "La4 +11.76 cent"},
        {261.6255653, 440.0, "Do4 +0.00 cent"},   // middle C
        {16.35159798, 440.0, "Do0 +0.00 cent"},
        {8.175798916, 440.0, "Do-1 +0.00 cent"},  // the lowest MIDI note
        {7.716926, 440.0, "Si-2 +0.00 cent"},     // below it, the octave keeps counting down
        {4186.009045, 440.0, "Do8 +0.00 cent"},
        {27.5, 440.0, "La0 +0.00 cent"},
        {466.1637615, 440.0, "La#4 +0.00 cent"},
        {415.3046976, 440.0, "Sol#4 +0.00 cent"},
        {329.6275569, 440.0, "Mi4 +0.00 cent"},
        {349.2282314, 440.0, "Fa4 +0.00 cent"},
        {987.7666025, 440.0, "Si5 +0.00 cent"},
        {123.4708253, 440.0, "Si2 +0.00 cent"},
        {130.8127827, 440.0, "Do3 +0.00 cent"},
        {554.3652620, 440.0, "Do#5 +0.00 cent"},
        {146.8323840, 440.0, "Re3 +0.00 cent"},
        {1244.507935, 440.0, "Re#6 +0.00 cent"},
        {92.49860568, 440.0, "Fa#2 +0.00 cent"},
        {195.9977180, 440.0, "Sol3 +0.00 cent"},
        {432.0, 440.0, "La4 -31.77 cent"},
        {440.0, 432.0, "La4 +31.77 cent"},
        {432.0, 432.0, "La4 +0.00 cent"},
        {256.8687, 432.0, "Do4 +0.00 cent"},
        {452.8903, 440.0, "La4 +49.99 cent"},   // just below the quarter tone
        {452.9059, 440.0, "La#4 -49.95 cent"},  // just above it
        {1000.0, 415.0, "Do6 +22.58 cent"},
        {50.0, 440.0, "Sol1 +35.00 cent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.hz) + " Hz at La4 = " + std::to_string(c.reference));
        const auto note = nearestNote(c.hz, c.reference);
        ASSERT_TRUE(note.has_value());
        EXPECT_EQ(nearestNoteText(*note), c.text);
        // Cents stay within half a semitone, ±50, of the chosen note.
        EXPECT_GE(note->cents, -50.0);
        EXPECT_LE(note->cents, 50.0);
        // The note's own pitch rounds to the same note, whichever figure asks.
        EXPECT_NEAR(nearestNoteHz(c.hz, c.reference), c.hz * std::exp2(-note->cents / 1200.0), 1e-9 * c.hz);
    }
    // With one argument the reference is the default, and the test expects it to act as 440 Hz to
    // within 1e-12 cents.
    EXPECT_NEAR(nearestNote(443.0)->cents, 1200.0 * std::log2(443.0 / 440.0), 1e-12);
}

// A zero, negative, NaN or infinite value on either side gives no note and 0 Hz. So does 1e-300
// against 1e300, whose ratio 1e-600 lies below the smallest double and becomes 0.
TEST(Notes, NoNoteWithoutAPositiveFrequencyAndReference) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The first element is spelled std::pair so the braced lists after it deduce the same type.
    for (const auto& [hz, reference] : {std::pair{0.0, 440.0}, {-440.0, 440.0}, {nan, 440.0}, {inf, 440.0},
                                        {440.0, 0.0}, {440.0, -440.0}, {440.0, nan}, {1e-300, 1e300}}) {
        SCOPED_TRACE(std::to_string(hz) + " at " + std::to_string(reference));
        EXPECT_FALSE(nearestNote(hz, reference).has_value());
        EXPECT_EQ(nearestNoteHz(hz, reference), 0.0);
    }
}

// The sign is always shown, with two decimals after rounding. −0.001 rounds to zero and prints
// +0.00, not −0.00, and 49.999 prints +50.00.
TEST(Notes, CentsTextKeepsItsSignAndTwoDecimals) {
    const std::pair<double, const char*> cases[] = {
        {11.764, "+11.76"}, {-3.5, "-3.50"}, {0.0, "+0.00"}, {-0.001, "+0.00"}, {49.999, "+50.00"}, {-50.0, "-50.00"}};
    for (const auto& [cents, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(centsText(cents), text);
    }
}

}  // namespace
}  // namespace veltrano
