// SPDX-License-Identifier: GPL-3.0-or-later
// The tuning room: exact pitch arithmetic, the built-in temperaments against their published
// cents, which of their notes stay rational, the nearest degree of a reading and the beat
// rates of a key's intervals.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tuning/nearest_degree.h"
#include "tuning/temperaments.h"

namespace veltrano {
namespace {

BigFraction fraction(std::int64_t num, std::int64_t den = 1) { return BigFraction::reduced(BigInt(num), BigInt(den)); }

TEST(Pitch, RootsFoldTheirWholePartsAndCancel) {
    // 1200 cents is 2/1 exactly; 700 + 500 cents too.
    const Pitch octave = Pitch::fromCents(fraction(1200));
    EXPECT_TRUE(octave.isRational());
    EXPECT_TRUE(octave == Pitch::fromRatio(fraction(2)));
    EXPECT_TRUE(Pitch::fromCents(fraction(700)) * Pitch::fromCents(fraction(500)) == octave);
    // Four meantone fifths are 5/1; their inverse times 5 is 1/1.
    const Pitch fifth = Pitch::root(5, 1, 4);
    EXPECT_TRUE(fifth.power(4) == Pitch::fromRatio(fraction(5)));
    EXPECT_TRUE(fifth.power(-4) * Pitch::fromRatio(fraction(5)) == Pitch());
    // -5 cents is 2^(-1/240): the fraction takes 1/2, the root 239/240.
    const Pitch low = Pitch::fromCents(fraction(-5));
    ASSERT_EQ(low.roots.size(), 1u);
    EXPECT_EQ(low.ratio.den, BigInt(2));
    EXPECT_EQ(low.roots[0].exponent.num, BigInt(239));
    EXPECT_NEAR(low.cents(), -5.0, 1e-9);
}

TEST(Temperaments, CentsOfEveryNoteFromDo) {
    struct Case {
        const char* id;
        double cents[12];
        int rationalNotes;  // of the twelve, Do included
    };
    const Case cases[] = {
        {"pitagorico", {0, 113.685, 203.910, 294.135, 407.820, 498.045, 611.730, 701.955, 815.640, 905.865, 996.090, 1109.775}, 12},
        {"naturale", {0, 111.731, 203.910, 315.641, 386.314, 498.045, 590.224, 701.955, 813.686, 884.359, 1017.596, 1088.269}, 12},
        {"mesotonico", {0, 76.049, 193.157, 310.265, 386.314, 503.422, 579.471, 696.578, 772.627, 889.735, 1006.843, 1082.892}, 3},
        {"werckmeister3", {0, 90.225, 192.180, 294.135, 390.225, 498.045, 588.270, 696.090, 792.180, 888.270, 996.090, 1092.180}, 7},
        {"kirnberger3", {0, 90.225, 193.157, 294.135, 386.314, 498.045, 590.224, 696.578, 792.180, 889.735, 996.090, 1088.269}, 9},
        {"vallotti", {0, 94.135, 196.090, 298.045, 392.180, 501.955, 592.180, 698.045, 796.090, 894.135, 1000.000, 1090.225}, 1},
        {"equabile12", {0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const Temperament* t = findTemperament(c.id);
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->scale.size(), 12u);
        EXPECT_TRUE(t->scale.period() == Pitch::fromRatio(fraction(2)));
        EXPECT_EQ(t->scale.noteNames.size(), 12u);
        int rational = 0;
        for (std::size_t i = 0; i < 12; ++i) {
            EXPECT_NEAR(t->scale.step(i).cents(), c.cents[i], 0.0006) << i;
            rational += t->scale.step(i).isRational() ? 1 : 0;
        }
        EXPECT_EQ(rational, c.rationalNotes);
    }
    // The exact notes: meantone's Mi is 5/4, the Pythagorean wolf Sol#-Mib is 262144/177147.
    EXPECT_TRUE(findTemperament("mesotonico")->scale.step(4) == Pitch::fromRatio(fraction(5, 4)));
    const Scale& pyth = findTemperament("pitagorico")->scale;
    EXPECT_TRUE(pyth.step(3) * Pitch::fromRatio(fraction(2)) * pyth.step(8).inverse() ==
                Pitch::fromRatio(fraction(262144, 177147)));
}

TEST(Temperaments, EqualDivisionsAndNames) {
    for (const int n : {19, 24, 31, 53}) {
        const Temperament* t = findTemperament("equabile" + std::to_string(n));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->scale.size(), static_cast<std::size_t>(n));
        EXPECT_TRUE(t->scale.period() == Pitch::fromRatio(fraction(2)));
        EXPECT_NEAR(t->scale.step(1).cents(), 1200.0 / n, 1e-9);
    }
    EXPECT_EQ(findTemperament("equabile19")->scale.degreeLabel(7), "Mi#");
    EXPECT_EQ(findTemperament("vallotti")->scale.degreeLabel(9), "La");
    EXPECT_EQ(findTemperament("Equabile 31")->id, "equabile31");
    EXPECT_EQ(findTemperament("nessuno"), nullptr);
}

Scale just12() { return findTemperament("naturale")->scale; }

// The just scale with 440 on key 69 (degree 9), so every key is exact.
TuningAnchor just440() { return {9, Pitch::fromRatio(fraction(440))}; }

TEST(NearestDegree, NamesTheDegreeAndItsCents) {
    const DegreeLocator locator = DegreeLocator::of(just12(), just440());
    struct Case {
        double hz;
        std::int64_t degree;
        const char* text;
    };
    const Case cases[] = {
        {396.0622217787354573, 7, "grado 7 (Sol) +0.2720 cent"},
        {264.0, 0, "grado 0 (Do) +0.0000 cent"},
        {131.9, -12, "grado 0 (Do) -1.3120 cent"},
        {1056.0 * 15 / 8 * 1.0002, 35, "grado 11 (Si) +0.3462 cent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hz);
        const std::optional<DegreeReading> r = nearestDegree(locator, c.hz);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->degree, c.degree);
        EXPECT_EQ(degreeReadingText(*r, 4), c.text);
    }
    EXPECT_FALSE(nearestDegree(locator, 0.0));
    EXPECT_FALSE(nearestDegree(locator, NAN));

    // Not ascending, period 3/1: the nearest of every step is found.
    Scale odd;
    odd.degrees = {{Pitch::fromRatio(fraction(7, 3)), "7/3"}, {Pitch::fromRatio(fraction(9, 7)), "9/7"},
                   {Pitch::fromRatio(fraction(3)), "3/1"}};
    const DegreeLocator bp = DegreeLocator::of(odd, {0, Pitch::fromRatio(fraction(100))});
    const std::optional<DegreeReading> r = nearestDegree(bp, 100.0 * 9 / 7 * 3);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->degree, 5);
    EXPECT_EQ(r->label, "9/7");
    EXPECT_NEAR(r->cents, 0.0, 1e-9);
}

TEST(NearestDegree, AgreesWithEveryDegreeTriedInTurn) {
    // Pitches in any order, some below 1/1 and above the period, period 3/2: the search over
    // one folded period finds what trying every degree finds.
    Scale scale;
    for (const auto& [num, den] : std::vector<std::pair<int, int>>{{9, 8}, {4, 5}, {7, 4}, {21, 20}, {5, 4}, {3, 2}}) {
        scale.degrees.push_back({Pitch::fromRatio(fraction(num, den)), std::to_string(num) + "/" + std::to_string(den)});
    }
    const DegreeLocator locator = DegreeLocator::of(scale, {0, Pitch::fromRatio(fraction(200))});
    std::vector<double> degreeCents;
    for (std::int64_t d = -120; d <= 120; ++d) degreeCents.push_back(scale.degree(d).cents());
    std::uint64_t seed = 12345;
    for (int trial = 0; trial < 2000; ++trial) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        const double hz = 20.0 * std::pow(2.0, static_cast<double>(seed >> 11) / 9007199254740992.0 * 10.0);
        double best = INFINITY;
        for (const double c : degreeCents) {
            const double cents = 1200.0 * std::log2(hz / 200.0) - c;
            if (std::fabs(cents) < std::fabs(best)) best = cents;
        }
        const std::optional<DegreeReading> r = nearestDegree(locator, hz);
        ASSERT_TRUE(r);
        ASSERT_NEAR(std::fabs(r->cents), std::fabs(best), 1e-7) << hz;
        ASSERT_NEAR(r->cents, 1200.0 * std::log2(hz / 200.0) - scale.degree(r->degree).cents(), 1e-7) << hz;
    }
}

TEST(Beats, ExactForJustKeysAndTemperedFifths) {
    const Scale scale = just12();
    KeyboardMap linear;
    linear.size = 0;
    const std::vector<TunedKey> just = keyTable(scale, &linear, just440());
    // 264 Hz: its just minor third, major third, fourth and fifth beat not at all, exactly.
    for (const IntervalBeat& b : intervalBeats(just, 60)) {
        SCOPED_TRACE(b.name);
        EXPECT_TRUE(b.exact);
        EXPECT_TRUE(b.rate.num.isZero());
    }
    // The Pythagorean-sized minor third of Re (9/8 to 4/3: 32/27) beats at |5*352 - 6*297| = 22 Hz.
    const std::vector<IntervalBeat> re = intervalBeats(just, 62);
    ASSERT_EQ(re.size(), 4u);
    EXPECT_EQ(re[0].name, "terza minore");
    EXPECT_EQ(re[0].partnerKey, 65);
    EXPECT_EQ(re[0].rate.num, BigInt(22));
    EXPECT_EQ(re[0].rate.den, BigInt(1));

    // 12-tone equal on La4 = 440: the fifth to Mi5 beats 440 (3 - 2 * 2^(7/12)) Hz.
    const Scale& et = findTemperament("equabile12")->scale;
    const std::vector<TunedKey> tempered = keyTable(et, nullptr, defaultAnchor(et, fraction(440)));
    const IntervalBeat fifth = intervalBeats(tempered, 69).back();
    EXPECT_EQ(fifth.name, "quinta");
    EXPECT_EQ(fifth.partnerKey, 76);
    EXPECT_FALSE(fifth.exact);
    EXPECT_EQ(fifth.rate.toDecimalString(30), "1.48977234852028105663295581378");
    // The top key has nothing above it.
    EXPECT_EQ(intervalBeats(tempered, 127).front().partnerKey, -1);
}

}  // namespace
}  // namespace veltrano
