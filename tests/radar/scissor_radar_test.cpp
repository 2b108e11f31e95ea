// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the scissor radar: the cycle count, the starting point, the walks with their
// turns, caps and stops, the texts, and a comparison with an independent GMP walk.
#include "radar/scissor_radar.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace veltrano {
namespace {

// 432 * Phi / rad2 to 220 decimals.
const char* const kTarget494 =
    "494.261052034479233126462885013380994127236517587833809203691935804599307046945288101020649412"
    "349721735615002081445254034735158745320898660552141238130409691353879586895530677608814611229"
    "3287411268271199860608712592157199075";

// "head" followed by zeros up to `decimals` digits after its point.
std::string padded(const std::string& head, std::size_t decimals) {
    const std::size_t point = head.find('.');
    return head + std::string(decimals - (head.size() - point - 1), '0');
}

std::string row40(const std::string& head) { return padded(head, 40); }

BigInt pow10(std::int32_t k) { return BigInt(1).multiplyPow10(k); }

TEST(FormatFixed, CutsAtShownDecimalsAndSignsOnlyNonZero) {
    struct Case {
        BigInt value;
        std::int32_t scale;
        std::int32_t shown;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {BigInt(4942610), 4, 2, "494.26"},
        {BigInt(-5), 3, 3, "-0.005"},
        {BigInt(0), 3, 2, "0.00"},
        {BigInt(19), 1, 1, "1.9"},
        {BigInt(-19), 2, 1, "-0.1"},       // cut, not rounded
        {BigInt(123456), 3, 10, "123.456"},  // never more decimals than the scale holds
        {BigInt(-7), 5, 2, "-0.00"},       // a negative value keeps its sign even when shown as zero
        {BigInt(42), 0, 3, "42."},
        {BigInt::fromString("-123456789012345678901234567890"), 20, 4, "-1234567890.1234"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toString() + " at " + std::to_string(c.scale));
        EXPECT_EQ(formatFixed(c.value, c.scale, c.shown), c.expected);
    }
}

TEST(ScissorRadar, FreshResultHoldsZeroOverOneAtPrecision200) {
    const RadarResult fresh;
    EXPECT_EQ(fresh.precision, 200);
    EXPECT_TRUE(fresh.fraction.num.isZero());
    EXPECT_EQ(fresh.fraction.den, BigInt(1));
    EXPECT_TRUE(fresh.steps.empty());
}

TEST(ScissorRadar, ExactIntegerTargetNeverMoves) {
    const RadarResult r = runScissorRadar("432.0", 10, 10, true);
    EXPECT_EQ(r.precision, 200);
    ASSERT_EQ(r.steps.size(), 21u);
    for (std::size_t i = 0; i < r.steps.size(); ++i) {
        SCOPED_TRACE(i);
        const RadarStep& row = r.steps[i];
        EXPECT_EQ(row.cycle, static_cast<std::int32_t>(i + 1));
        EXPECT_EQ(row.numeratorText, row40("432."));
        EXPECT_EQ(row.denominatorText, row40("1."));
        EXPECT_EQ(row.ratioText, row40("432."));
        EXPECT_EQ(row.residualText, row40("0."));
    }
    EXPECT_EQ(r.numeratorText, padded("432.", 80));
    EXPECT_EQ(r.denominatorText, padded("1.", 80));
    EXPECT_EQ(r.ratioText, padded("432.", 80));
    // The fraction keeps the common 10^p factor.
    EXPECT_EQ(r.fraction.num, BigInt(432).multiplyPow10(200));
    EXPECT_EQ(r.fraction.den, pow10(200));
    EXPECT_FALSE(r.fraction.zeroDivTrigger);
}

TEST(ScissorRadar, MinimumCycleCountFollowsDecimalCount) {
    struct Case {
        int decimals;
        int expectedRows;
        int expectedPrecision;
    };
    // d = 220 gives 272, not 273: -1.15 is not exact in binary.
    const std::vector<Case> cases = {{0, 20, 200},   {1, 21, 200},   {10, 31, 200},  {20, 43, 200},
                                     {100, 134, 200}, {200, 249, 240}, {220, 272, 260}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.decimals);
        const std::string target = c.decimals == 0 ? "7" : "7." + std::string(c.decimals, '0');
        const RadarResult r = runScissorRadar(target, 10, 10, true);
        EXPECT_EQ(r.precision, c.expectedPrecision);
        ASSERT_EQ(static_cast<int>(r.steps.size()), c.expectedRows);
        EXPECT_EQ(r.steps.front().cycle, 1);
        EXPECT_EQ(r.steps.back().cycle, c.expectedRows);
        // Final texts show max(80, d) decimals.
        EXPECT_EQ(r.ratioText, padded("7.", static_cast<std::size_t>(std::max(80, c.decimals))));
    }
}

TEST(ScissorRadar, MoreCyclesThanTheMinimumAreHonoured) {
    EXPECT_EQ(runScissorRadar("7.5", 37, 10, true).steps.size(), 37u);
    const std::string longTarget = "7." + std::string(220, '0');
    EXPECT_EQ(runScissorRadar(longTarget, 272, 10, true).steps.size(), 272u);
    EXPECT_EQ(runScissorRadar(longTarget, 273, 10, true).steps.size(), 273u);
}

TEST(ScissorRadar, LongTargetWalkTurnsThenClimbs) {
    const RadarResult r = runScissorRadar(kTarget494, 80, 10, true);
    EXPECT_EQ(r.precision, 260);
    ASSERT_EQ(r.steps.size(), 272u);
    // Cycle 1: 493.99 is worse, so the walk turns upward with step 0.001 and N stays 494.
    EXPECT_EQ(r.steps[0].numeratorText, row40("494."));
    // Cycle 2: 261 steps of 0.001 up.
    EXPECT_EQ(r.steps[1].numeratorText, row40("494.261"));
    EXPECT_EQ(r.steps[1].residualText, row40("0.0000520344792331264628850133809941272365"));
    for (int i = 0; i < 2; ++i) EXPECT_EQ(r.steps[static_cast<std::size_t>(i)].denominatorText, row40("1."));
    // The last row has come much closer than 10^-40.
    EXPECT_EQ(r.steps.back().residualText, row40("0."));
    EXPECT_EQ(r.numeratorText.size(), std::string("494.").size() + 220);
    EXPECT_EQ(r.ratioText.substr(0, 30), std::string(kTarget494).substr(0, 30));
}

TEST(ScissorRadar, CommaAndWhiteSpaceReadAsPoint) {
    const RadarResult plain = runScissorRadar("494.26", 10, 10, true);
    for (const char* text : {"494,26", "494 . 26", " 4 9\t4 ,2\n6 "}) {
        SCOPED_TRACE(text);
        const RadarResult r = runScissorRadar(text, 10, 10, true);
        EXPECT_EQ(r.precision, plain.precision);
        EXPECT_EQ(r.fraction.num, plain.fraction.num);
        EXPECT_EQ(r.fraction.den, plain.fraction.den);
        EXPECT_EQ(r.ratioText, plain.ratioText);
        ASSERT_EQ(r.steps.size(), plain.steps.size());
        EXPECT_EQ(r.steps.back().residualText, plain.steps.back().residualText);
    }
    EXPECT_EQ(plain.ratioText, padded("494.26", 80));
}

// Where the numerator starts shows in the first two rows.
struct StartCase {
    const char* target;
    const char* row1;
    const char* row2;
};

void expectFirstNumerators(const std::vector<StartCase>& cases) {
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.target);
        const RadarResult r = runScissorRadar(c.target, 10, 10, true);
        ASSERT_GE(r.steps.size(), 2u);
        EXPECT_EQ(r.steps[0].numeratorText, row40(c.row1));
        EXPECT_EQ(r.steps[1].numeratorText, row40(c.row2));
    }
}

TEST(ScissorRadar, StartsFromTheNearestIntegerHalvesAwayFromZero) {
    expectFirstNumerators({
        {"0.3", "0.3", "0.3"},     // nearest integer 0: starts from 1 and walks down 70 steps
        {"-0.4", "-0.4", "-0.4"},  // from 1 down through zero
        {"2.5", "2.5", "2.5"},     // starts from 3, comes down 50 steps
        {"-2.5", "-3.", "-2.5"},   // starts from -3: the first step down is worse, so it turns
    });
    const RadarResult negative = runScissorRadar("-0.4", 10, 10, true);
    EXPECT_EQ(negative.steps[0].ratioText, row40("-0.4"));
    EXPECT_EQ(negative.steps[0].residualText, row40("0."));
    EXPECT_EQ(negative.numeratorText, padded("-0.4", 80));
}

// The window's toolkit may set the user's locale; where "," is the decimal separator a
// locale-bound reading would take "-2.5" for -2 and start from -2 instead of -3.
TEST(ScissorRadar, StartIgnoresTheProcessLocale) {
    std::string pattern = (std::filesystem::temp_directory_path() / "veltrano-locale-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path dir = pattern;
    const std::string build = "localedef -i it_IT -f UTF-8 '" + (dir / "it_IT.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(build.c_str()) != 0) {
        std::filesystem::remove_all(dir);
        GTEST_SKIP() << "it_IT.UTF-8 cannot be built here";
    }
    setenv("LOCPATH", dir.c_str(), 1);
    if (std::setlocale(LC_ALL, "it_IT.UTF-8") == nullptr) {
        unsetenv("LOCPATH");
        std::filesystem::remove_all(dir);
        GTEST_SKIP() << "it_IT.UTF-8 not loadable";
    }
    ASSERT_EQ(std::strtod("2.5", nullptr), 2.0);  // the locale is really in force

    expectFirstNumerators({{"-2.5", "-3.", "-2.5"}});
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
    std::filesystem::remove_all(dir);
}

// Beyond the 64-bit range (and for inf and nan) the start is the target's exact nearest integer.
TEST(ScissorRadar, StartsExactlyBeyondTheSixtyFourBitRange) {
    expectFirstNumerators({
        {"123456789012345678901234567890.4", "123456789012345678901234567890.",
         "123456789012345678901234567890.4"},
        {"-99999999999999999999.6", "-100000000000000000000.", "-99999999999999999999.6"},
        // The double rounds up to 2^63, one past the range.
        {"9223372036854775807", "9223372036854775807.", "9223372036854775807."},
        {"-9223372036854775809", "-9223372036854775809.", "-9223372036854775809."},
        // The double reads inf; the target itself is 1999 (the "e" is no digit).
        {"1e999", "1999.", "1999."},
        // No number: target 0, reached from 1 within the first cycle.
        {"nan", "0.", "0."},
    });
}

// "2e2" reads 200 as a double but holds the digits 2 and 2: the walk from 200 to 22
// needs 17 800 steps of 0.01.
TEST(ScissorRadar, WalkStopsAfterTenThousandMovesWithoutTurning) {
    const RadarResult r = runScissorRadar("2e2", 10, 10, true);
    ASSERT_GE(r.steps.size(), 2u);
    EXPECT_EQ(r.steps[0].numeratorText, row40("100."));
    // Cycle 2 goes on down with the same step instead of turning to 0.001 upward.
    EXPECT_EQ(r.steps[1].numeratorText, row40("22."));
    EXPECT_EQ(r.steps[1].residualText, row40("0."));
}

// "5e-999" starts from 1 (the double underflows to 0) towards 5999: the denominator walks
// down to 0.005, where its next candidate is exactly zero. Had that turned the walk, the
// denominator would move on in cycle 3 while the numerator is still far off.
TEST(ScissorRadar, ZeroDenominatorCandidateEndsTheWalkWithoutTurning) {
    const RadarResult r = runScissorRadar("5e-999", 10, 10, true);
    ASSERT_EQ(r.steps.size(), 20u);
    for (const RadarStep& row : r.steps) {
        SCOPED_TRACE(row.cycle);
        EXPECT_EQ(row.denominatorText, row40("0.005"));
    }
    EXPECT_EQ(r.steps[2].numeratorText, row40("21."));
    EXPECT_EQ(r.ratioText, padded("5999.", 80));
    EXPECT_EQ(r.numeratorText, padded("29.995", 80));
    EXPECT_EQ(r.fraction.den, BigInt(5).multiplyPow10(197));
}

// With a divisor of 3 the steps are no powers of ten; the last moves need the floor of 1.
TEST(ScissorRadar, StepsNeverFallBelowOne) {
    const RadarResult r = runScissorRadar("432.1", 1000, 3, false);
    EXPECT_EQ(r.fraction.num, BigInt(4321).multiplyPow10(199));
    EXPECT_EQ(r.fraction.den, pow10(200));
    EXPECT_EQ(r.ratioText, padded("432.1", 80));
}

TEST(ScissorRadar, UnusualDivisorsNeitherThrowNorHang) {
    for (std::int32_t divisor : {0, -5, 1, 1000000000, 2147483647}) {
        SCOPED_TRACE(divisor);
        const RadarResult r = runScissorRadar("7", 25, divisor, true);
        EXPECT_EQ(r.steps.size(), 25u);
        EXPECT_EQ(r.ratioText, padded("7.", 80));
    }
}

TEST(ScissorRadar, RecordingOffKeepsFractionAndTexts) {
    const RadarResult on = runScissorRadar(kTarget494, 10, 10, true);
    const RadarResult off = runScissorRadar(kTarget494, 10, 10, false);
    EXPECT_TRUE(off.steps.empty());
    EXPECT_EQ(off.fraction.num, on.fraction.num);
    EXPECT_EQ(off.fraction.den, on.fraction.den);
    EXPECT_EQ(off.numeratorText, on.numeratorText);
    EXPECT_EQ(off.denominatorText, on.denominatorText);
    EXPECT_EQ(off.ratioText, on.ratioText);
    EXPECT_EQ(off.precision, on.precision);
}

TEST(ScissorRadar, PlainDecimalTextOnly) {
    struct Case {
        const char* text;
        bool plain;
    };
    const Case cases[] = {
        {"494.26", true},   {"494,26", true},     {" - 4 9 4 . 2 6 ", true}, {"+.5", true},  {"5.", true},
        {"007", true},      {"\t-0\n", true},      {"1e18", false},           {"5-00000000", false},
        {"1.2.3", false},   {"1,2.3", false},     {"--5", false},            {"5-", false},  {".", false},
        {"-", false},       {"", false},          {"   ", false},            {"0x10", false}, {"inf", false},
        {"nan", false},     {"1_000", false},     {"\xC2\xBD", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isPlainDecimalText(c.text), c.plain);
    }
}

// The allowance stops a run between two walks; without it the same run completes.
TEST(ScissorRadar, WorkAllowanceStopsTheRun) {
    const RadarResult full = runScissorRadar(kTarget494, 80, 10, true);
    EXPECT_FALSE(full.stoppedByWorkLimit);
    EXPECT_EQ(full.steps.size(), 272u);
    const RadarResult cut = runScissorRadar(kTarget494, 80, 10, true, 20000);
    EXPECT_TRUE(cut.stoppedByWorkLimit);
    EXPECT_LT(cut.steps.size(), full.steps.size());
    for (std::size_t i = 0; i < cut.steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cut.steps[i].numeratorText, full.steps[i].numeratorText);
    }
}

// ---- An independent walk over GMP integers, the same rules written plainly. ----

struct ReferenceRun {
    mpz_class num;
    mpz_class den;
    std::vector<std::string> rows;  // the four texts of each row, joined by "|"
};

std::string referenceFormat(const mpz_class& v, int scale, int shown) {
    std::string s = mpz_class(abs(v)).get_str();
    if (static_cast<int>(s.size()) <= scale) s.insert(0, static_cast<std::size_t>(scale + 1) - s.size(), '0');
    const std::size_t intLen = s.size() - static_cast<std::size_t>(scale);
    return std::string(sgn(v) < 0 ? "-" : "") + s.substr(0, intLen) + "." +
           s.substr(intLen, static_cast<std::size_t>(std::min(shown, scale)));
}

// target = sign * (intDigits . fracDigits); cleaned = the text as the radar sees it.
ReferenceRun referenceRadar(const std::string& cleaned, int sign, const std::string& intDigits,
                            const std::string& fracDigits, int cycles, int divisor) {
    const int d = static_cast<int>(fracDigits.size());
    const int p = std::max(200, d + 40);
    const int minimum = 20 - static_cast<int>(d * -1.15);
    const int count = std::max(cycles, minimum);
    mpz_class one;
    mpz_ui_pow_ui(one.get_mpz_t(), 10, static_cast<unsigned long>(p));
    std::string frac = fracDigits + std::string(static_cast<std::size_t>(p - d), '0');
    mpz_class target(intDigits + frac, 10);
    if (sign < 0) target = -target;

    mpz_class n = static_cast<long>(std::llround(std::strtod(cleaned.c_str(), nullptr)));
    if (n == 0) n = 1;
    n *= one;
    mpz_class den = one;
    mpz_class stepN = one / 100;
    mpz_class stepD = one * 5 / 1000;
    int dirN = -1;
    int dirD = -1;
    auto ratio = [&](const mpz_class& a, const mpz_class& b) { return mpz_class(a * one / b); };
    auto error = [&](const mpz_class& a, const mpz_class& b) { return mpz_class(abs(ratio(a, b) - target)); };
    auto shrink = [&](mpz_class& step) {
        step /= divisor;
        if (step == 0) step = 1;
    };

    ReferenceRun run;
    for (int i = 1; i <= count; ++i) {
        mpz_class e = error(n, den);
        for (int moves = 0; moves < 10000;) {
            mpz_class c = n + dirN * stepN;
            mpz_class ce = error(c, den);
            if (ce >= e) {
                dirN = -dirN;
                shrink(stepN);
                break;
            }
            n = c;
            e = ce;
            ++moves;
        }
        for (int moves = 0; moves < 10000;) {
            mpz_class c = den + dirD * stepD;
            if (c == 0) break;
            mpz_class ce = error(n, c);
            if (ce >= e) {
                dirD = -dirD;
                shrink(stepD);
                break;
            }
            den = c;
            e = ce;
            ++moves;
        }
        run.rows.push_back(std::to_string(i) + "|" + referenceFormat(n, p, 40) + "|" + referenceFormat(den, p, 40) +
                           "|" + referenceFormat(ratio(n, den), p, 40) + "|" + referenceFormat(e, p, 40));
    }
    run.num = n;
    run.den = den;
    return run;
}

TEST(ScissorRadar, AgreesWithAnIndependentWalkOnRandomTargets) {
    std::mt19937 rng(20261213);
    auto digits = [&](int count) {
        std::string s;
        for (int i = 0; i < count; ++i) s.push_back(static_cast<char>('0' + rng() % 10));
        return s;
    };
    for (int trial = 0; trial < 150; ++trial) {
        const int sign = rng() % 3 == 0 ? -1 : 1;
        const std::string intDigits = digits(1 + static_cast<int>(rng() % 7));
        const std::string fracDigits = digits(static_cast<int>(rng() % 25));
        const int cycles = static_cast<int>(rng() % 40);
        const int divisor = 1 + static_cast<int>(rng() % 12);
        const std::string cleaned = (sign < 0 ? "-" : "") + intDigits + "." + fracDigits;
        std::string typed = cleaned;
        if (rng() % 2) typed[typed.find('.')] = ',';
        if (rng() % 2) typed.insert(rng() % typed.size(), " ");

        SCOPED_TRACE("target '" + typed + "' cycles " + std::to_string(cycles) + " divisor " +
                     std::to_string(divisor));
        const ReferenceRun expected = referenceRadar(cleaned, sign, intDigits, fracDigits, cycles, divisor);
        const RadarResult got = runScissorRadar(typed, cycles, divisor, true);
        // BigFraction moves a negative denominator's sign to the numerator.
        mpz_class num = expected.num;
        mpz_class den = expected.den;
        if (den < 0) {
            num = -num;
            den = -den;
        }
        if (num == 0) den = 1;
        ASSERT_EQ(got.fraction.num.toString(), num.get_str());
        ASSERT_EQ(got.fraction.den.toString(), den.get_str());
        ASSERT_EQ(got.steps.size(), expected.rows.size());
        for (std::size_t i = 0; i < got.steps.size(); ++i) {
            const RadarStep& s = got.steps[i];
            ASSERT_EQ(std::to_string(s.cycle) + "|" + s.numeratorText + "|" + s.denominatorText + "|" + s.ratioText +
                          "|" + s.residualText,
                      expected.rows[i]);
        }
    }
}

}  // namespace
}  // namespace veltrano
