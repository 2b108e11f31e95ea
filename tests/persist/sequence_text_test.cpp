// SPDX-License-Identifier: GPL-3.0-or-later
// Reading `.sequenza` texts: the lines, their exact times and carried values, the glides and
// the end, every fault's message, the 24-hour and 10 000-line bounds, the digit and line
// bounds, the formulas' time budget and the notes a line leaves.
#include "persist/sequence_text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "../bigmath/big_int_printer.h"
#include "formula/evaluate_formula.h"
#include "formula/formula_lock.h"

namespace veltrano {
namespace {

// Builds an exact fraction in lowest terms, so comparing `num` and `den` member by member compares
// values; `den` defaults to 1 for whole numbers.
BigFraction fraction(std::int64_t num, std::int64_t den = 1) { return BigFraction::reduced(BigInt(num), BigInt(den)); }

// Reduces the expected pair the same way before comparing. For example, `expectFraction(x, -5, 2)`
// passes only when `x` reduces to the same parts as -5/2.
void expectFraction(const BigFraction& value, std::int64_t num, std::int64_t den = 1) {
    const BigFraction want = fraction(num, den);
    EXPECT_EQ(value.num, want.num);
    EXPECT_EQ(value.den, want.den);
}

const char* const kExample =
    "# Rilassamento: 432 con battimento binaurale che scende da 10 a 4 Hz\n"
    "0:00    432 * Phi / rad2   binaurale=10  rumore=rosa:0.15\n"
    "5:00    432 * Phi / rad2   binaurale=10  ->\n"
    "20:00   432                binaurale=4   isocrono=4\n"
    "29:30   432                volume=0\n"
    "30:00   fine\n";

// Keeps the checks for kExample in one place, so the plain reading and the byte-order-mark/CRLF
// reading must give identical results.
class SequenceExample : public ::testing::Test {
protected:
    // Asserts a successful read, then compares each timed line with a table. Options not restated
    // on a line keep the previous line's value. So 29:30 still has binaurale 4 and isocrono 4 from
    // the 20:00 line, and only its volume changes.
    static void expectExample(const SequenceCheck& check) {
        ASSERT_TRUE(check.ok) << check.message;
        const Sequence& s = check.sequence;
        EXPECT_EQ(s.name, "rilassamento.sequenza");
        expectFraction(s.end, 1800);
        // The player's "phi=" partial runs at the engine's own Phi.
        EXPECT_EQ(s.phiRatio.num, enginePhi().num);
        EXPECT_EQ(s.phiRatio.den, enginePhi().den);
        // Only the four sounding lines are kept: the comment is skipped and the `fine` line
        // becomes `s.end`, not a line.
        ASSERT_EQ(s.lines.size(), 4u);

        struct Want {
            std::size_t lineNumber;
            std::int64_t startSeconds;
            const char* time;
            const char* formula;
            bool glide;
            std::int64_t binaural;
            std::int64_t isochronic;
            float volume;
        };
        // Each row holds the 1-based text line (the comment counts), the start in seconds, the
        // time and formula as written, the glide flag and the carried values. For example, 29:30
        // is 29 * 60 + 30 = 1770 seconds.
        const Want want[] = {
            {2, 0, "0:00", "432 * Phi / rad2", false, 10, 0, 1.0f},
            {3, 300, "5:00", "432 * Phi / rad2", true, 10, 0, 1.0f},
            {4, 1200, "20:00", "432", false, 4, 4, 1.0f},
            {5, 1770, "29:30", "432", false, 4, 4, 0.0f},
        };
        // The expected frequency comes from locking the same formula directly, so the sequence
        // must hold the engine's exact fraction, not a rounded number.
        const FormulaLock phi = lockFormula("432 * Phi / rad2");
        for (std::size_t i = 0; i < s.lines.size(); ++i) {
            // Index i of `s.lines` is text line i + 2 in this sample.
            SCOPED_TRACE("line " + std::to_string(i));
            const SequenceLine& line = s.lines[i];
            const Want& w = want[i];
            EXPECT_EQ(line.lineNumber, w.lineNumber);
            expectFraction(line.start, w.startSeconds);
            EXPECT_EQ(line.time, w.time);
            EXPECT_EQ(line.formula, w.formula);
            EXPECT_EQ(line.glide, w.glide);
            expectFraction(line.values.binaural, w.binaural);
            expectFraction(line.values.isochronic, w.isochronic);
            EXPECT_EQ(line.values.volume, w.volume);
            // Set on the first line only, the noise is carried to the end.
            EXPECT_EQ(line.values.noise, NoiseColour::Pink);
            EXPECT_EQ(line.values.noiseLevel, 0.15f);
            // Never given: the panel's defaults all along.
            EXPECT_EQ(line.values.fundamental, 1.0f);
            EXPECT_EQ(line.values.octave, 0.0f);
            EXPECT_EQ(line.values.fifth, 0.0f);
            EXPECT_EQ(line.values.phi, 0.0f);
            // Only the first two lines use the Phi formula; from 20:00 the formula is the plain
            // 432.
            if (i < 2) {
                EXPECT_EQ(line.values.frequency.num, phi.fraction.num);
                EXPECT_EQ(line.values.frequency.den, phi.fraction.den);
            } else {
                expectFraction(line.values.frequency, 432);
            }
        }
    }
};

TEST_F(SequenceExample, ReadsLinesValuesGlidesAndEnd) {
    expectExample(checkSequence(kExample, "rilassamento.sequenza"));
}

// Prefixes the UTF-8 byte order mark and turns each `\n` into `\r\n`. The reader must drop both,
// so the times, formula texts and line numbers checked in expectExample come out unchanged.
TEST_F(SequenceExample, ReadsTheSameWithByteOrderMarkAndCarriageReturns) {
    std::string text = "\xEF\xBB\xBF";
    for (const char* c = kExample; *c != '\0'; ++c) {
        if (*c == '\n') text += '\r';
        text += *c;
    }
    expectExample(checkSequence(text, "rilassamento.sequenza"));
}

TEST(SequenceValuesRead, EveryOptionReachesItsFieldAndTheRestCarries) {
    // The second line also shows that a comment after the options is ignored. The third line uses
    // tabs as separators.
    const SequenceCheck check = checkSequence(
        "0 440 fond=0.5 ottava=0.25 quinta=1 phi=0.125 volume=0.75 binaurale=-2.5 isocrono=100 rumore=marrone:1\n"
        "1 440 rumore=bianco:0 fond=0  # a comment after options\n"
        "2\t\t440\tphi=-0\t->\n"
        "3 432\n"
        "4 fine\n",
        "x");
    ASSERT_TRUE(check.ok) << check.message;
    const std::vector<SequenceLine>& lines = check.sequence.lines;
    ASSERT_EQ(lines.size(), 4u);
    const SequenceValues& a = lines[0].values;
    EXPECT_EQ(a.fundamental, 0.5f);
    EXPECT_EQ(a.octave, 0.25f);
    EXPECT_EQ(a.fifth, 1.0f);
    EXPECT_EQ(a.phi, 0.125f);
    EXPECT_EQ(a.volume, 0.75f);
    // binaurale=-2.5 is kept exactly, as -5/2, not as a float.
    expectFraction(a.binaural, -5, 2);
    expectFraction(a.isochronic, 100);
    EXPECT_EQ(a.noise, NoiseColour::Brown);
    EXPECT_EQ(a.noiseLevel, 1.0f);
    const SequenceValues& b = lines[1].values;
    EXPECT_EQ(b.fundamental, 0.0f);
    EXPECT_EQ(b.octave, 0.25f);
    EXPECT_EQ(b.noise, NoiseColour::White);
    EXPECT_EQ(b.noiseLevel, 0.0f);
    expectFraction(b.binaural, -5, 2);
    const SequenceValues& c = lines[2].values;
    // "phi=-0" compares equal to 0 whatever its sign, so signbit is what shows the stored value is
    // positive zero.
    EXPECT_EQ(c.phi, 0.0f);
    EXPECT_FALSE(std::signbit(c.phi));
    EXPECT_TRUE(lines[2].glide);
    // The formula text excludes the option and the arrow, with no surrounding tabs.
    EXPECT_EQ(lines[2].formula, "440");
}

// Each time is put on the `fine` line after a lone `0 440`, so `sequence.end` shows the exact
// value parsed. The accepted forms are seconds, M:SS and H:MM:SS, each with optional decimals.
TEST(SequenceTimes, ValidFormsAreExact) {
    struct Case {
        const char* time;
        std::int64_t num;
        std::int64_t den;
    };
    // Worked values: 90.25 = 361/4, and 5:00.5 = 300.5 = 601/2. Also 1:02:03.5 = 3600 + 120 + 3.5
    // = 3723.5 = 7447/2, and 23:59:59.999 = 86399999/1000. 24:00:00 equals 86400, the 24-hour
    // bound, and is still accepted.
    const Case cases[] = {
        {"90", 90, 1},
        {"90.25", 361, 4},
        {"0.5", 1, 2},
        {"007", 7, 1},
        {"86400", 86400, 1},
        {"5:00", 300, 1},
        {"5:00.5", 601, 2},
        {"0:00.125", 1, 8},
        {"05:07", 307, 1},
        {"59:59", 3599, 1},
        {"0:00:01", 1, 1},
        {"1:02:03.5", 7447, 2},
        {"1:00:00.10", 36001, 10},
        {"23:59:59.999", 86399999, 1000},
        {"24:00:00", 86400, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        // Starting at 0 keeps every case later than the line before it, so only the time's form
        // decides the outcome.
        const SequenceCheck check = checkSequence(std::string("0 440\n") + c.time + " fine\n", "t");
        ASSERT_TRUE(check.ok) << check.message;
        expectFraction(check.sequence.end, c.num, c.den);
    }
}

TEST(SequenceTimes, InvalidFormsAreNamed) {
    const char* const cases[] = {"5:7x", "5:7",  "60:00",   "1:60:00", "1:5:00", "5:60",   "5:00.",
                                 ".5",   "5.",   "1:2:3:4", "-5",      "+5",     "5:00,5", "1e3",
                                 ":30",  "5:",   "abc",     "5::00",   "1:00:5", "0x10",   "٣"};
    for (const char* time : cases) {
        SCOPED_TRACE(time);
        const SequenceCheck check = checkSequence(std::string(time) + " 440\n99 fine\n", "t");
        EXPECT_FALSE(check.ok);
        EXPECT_EQ(check.message, std::string("Riga 1: tempo non valido: \"") + time + "\"");
    }
}

TEST(SequenceFaults, EachNamesItsLineAndCause) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Times must strictly increase, so an equal time is refused like an earlier one. curva=log
    // needs a glide with both frequencies above zero, and the frequency of the line the glide
    // reaches counts too. After `fine`, comments and blanks may follow but any other line is
    // refused and named with the `fine` line's number. A glide may not lead into `fine`.
    const Case cases[] = {
        {"0 440\n1 440\n3:00 440\n2:00 440\n9:00 fine\n", "Riga 4: il tempo 2:00 non segue quello della riga 3 (3:00)"},
        {"0 440\n\n# same time\n0:00 440\n9 fine\n", "Riga 4: il tempo 0:00 non segue quello della riga 1 (0)"},
        {"0 440\n1 440 colore=blu\n9 fine\n", "Riga 2: opzione sconosciuta: \"colore=blu\""},
        {"0 440 =1\n9 fine\n", "Riga 1: opzione sconosciuta: \"=1\""},
        {"0 440\n1 440 volume=1.5\n9 fine\n", "Riga 2: volume fuori intervallo (da 0 a 1): 1.5"},
        {"0 440 fond=-0.5\n9 fine\n", "Riga 1: fond fuori intervallo (da 0 a 1): -0.5"},
        {"0 440 ottava=1.0000001\n9 fine\n", "Riga 1: ottava fuori intervallo (da 0 a 1): 1.0000001"},
        {"0 440 quinta=forte\n9 fine\n", "Riga 1: quinta non è un numero: \"forte\""},
        {"0 440 phi=0,5\n9 fine\n", "Riga 1: phi non è un numero: \"0,5\""},
        {"0 440 volume=\n9 fine\n", "Riga 1: volume non è un numero: \"\""},
        {"0 440 binaurale=1e3\n9 fine\n", "Riga 1: binaurale non è un numero: \"1e3\""},
        {"0 440 binaurale=340282346638528859811704183484516925440.1\n9 fine\n",
         "Riga 1: binaurale fuori scala (da -3.4e38 a 3.4e38 Hz): 340282346638528859811704183484516925440.1"},
        {"0 440 isocrono=100.5\n9 fine\n", "Riga 1: isocrono fuori intervallo (da 0 a 100 Hz): 100.5"},
        {"0 440 isocrono=-1\n9 fine\n", "Riga 1: isocrono fuori intervallo (da 0 a 100 Hz): -1"},
        {"0 440 rumore=rosa\n9 fine\n",
         "Riga 1: rumore vuole COLORE:LIVELLO (bianco, rosa o marrone; livello da 0 a 1): \"rosa\""},
        {"0 440 rumore=verde:0.1\n9 fine\n",
         "Riga 1: colore del rumore sconosciuto (bianco, rosa o marrone): \"verde\""},
        {"0 440 forma=Quadra\n9 fine\n",
         "Riga 1: forma d'onda sconosciuta (sinusoide, quadra, dente o triangolo): \"Quadra\""},
        {"0 440 curva=log\n9 fine\n", "Riga 1: curva=log vale solo su una transizione (una riga che finisce con ->)"},
        {"0 440 curva=esponenziale ->\n9 fine\n", "Riga 1: curva sconosciuta (lineare o log): \"esponenziale\""},
        {"0 0 curva=log ->\n5 880\n9 fine\n", "Riga 1: curva=log vale solo tra due frequenze sopra zero"},
        {"0 440\n2 440 curva=log ->\n5 0\n9 fine\n", "Riga 2: curva=log vale solo tra due frequenze sopra zero"},
        {"0 440 accordo=1,,2\n9 fine\n", "Riga 1: Accordo, voce 2: manca il rapporto."},
        {"0 440 rumore=rosa:2\n9 fine\n", "Riga 1: livello del rumore fuori intervallo (da 0 a 1): 2"},
        {"0 440 rumore=rosa:\n9 fine\n", "Riga 1: livello del rumore non è un numero: \"\""},
        {"0 440 volume=0.5 volume=0.5\n9 fine\n", "Riga 1: opzione ripetuta: volume"},
        {"0 440 -> volume=1\n9 fine\n", "Riga 1: la transizione (->) deve essere l'ultima cosa sulla riga"},
        {"0 440 -> ->\n9 fine\n", "Riga 1: la transizione (->) deve essere l'ultima cosa sulla riga"},
        {"0 440 volume=1 forte\n9 fine\n", "Riga 1: dopo le opzioni è atteso solo ->, non \"forte\""},
        {"0 440\n1 440 ->\n\n# the glide would end nowhere\n9 fine\n",
         "Riga 2: una transizione (->) non può arrivare a fine"},
        {"0 440\n9 fine\n\n# closing words are welcome\n10 440\n", "Riga 5: dopo fine (riga 2) non può seguire altro: \"10\""},
        {"0 440\n9 fine\n9 fine\n", "Riga 3: dopo fine (riga 2) non può seguire altro: \"9\""},
        {"0 440\n9 fine ->\n", "Riga 2: fine non vuole altro sulla sua riga: \"->\""},
        {"0 440\n9 fine volume=0\n", "Riga 2: fine non vuole altro sulla sua riga: \"volume=0\""},
        {"0 440\n5:00\n9:00 fine\n", "Riga 2: manca la formula dopo il tempo 5:00"},
        {"0 440\n5:00 volume=0 ->\n9:00 fine\n", "Riga 2: manca la formula dopo il tempo 5:00"},
        {"0 440\n1 2 +  volume=1\n9 fine\n",
         "Riga 2: Errore nella formula: controlla la sintassi. Errore Sintattico: Token imprevisto ''"},
        {"0 440\n24:00:00.001 440\n", "Riga 2: il tempo 24:00:00.001 supera le 24 ore"},
        {"0 440\n86401 fine\n", "Riga 2: il tempo 86401 supera le 24 ore"},
        {"0 440\n900000000000000000000000:00:00 fine\n",
         "Riga 2: il tempo 900000000000000000000000:00:00 supera le 24 ore"},
        {"", "La sequenza è vuota: nessuna riga con un tempo"},
        {"\xEF\xBB\xBF\n  \n# nothing yet\n", "La sequenza è vuota: nessuna riga con un tempo"},
        {"0 440\n1 432\n", "La sequenza non ha una riga fine"},
        {"# only the end\n5:00 fine\n", "La sequenza non ha righe da suonare prima di fine"},
        {"0 440\n# caf\xC3\xA9 ok, then a lone continuation byte\n1 \x80\n9 fine\n",
         "Riga 3: il testo non è UTF-8 valido"},
        {"0 440 \xC0\xAF\n9 fine\n", "Riga 1: il testo non è UTF-8 valido"},          // overlong "/"
        {"0 440\n9 fine \xED\xA0\x80\n", "Riga 2: il testo non è UTF-8 valido"},      // a surrogate
        {"0 440\n9 fine\n\xF0\x9F\x8E", "Riga 3: il testo non è UTF-8 valido"},       // cut short
    };
    // On every fault the returned sequence is empty and unnamed, so a caller never receives part
    // of a file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const SequenceCheck check = checkSequence(c.text, "x");
        EXPECT_FALSE(check.ok);
        EXPECT_EQ(check.message, c.message);
        EXPECT_TRUE(check.sequence.lines.empty());
        EXPECT_EQ(check.sequence.name, "");
    }
}

// kMaxFormulaLength - 2 sevens plus "+1" make a formula of exactly kMaxFormulaLength characters,
// which is accepted. One seven more exceeds it and is refused before the engine sees it, with 4095
// named in the message.
TEST(SequenceFaults, LongFormulaAndLongValuesAreCut) {
    // kMaxFormulaLength characters pass to the engine; one more is refused before it.
    const SequenceCheck atBound = checkSequence("0 " + std::string(kMaxFormulaLength - 2, '7') + "+1\n9 fine\n", "x");
    EXPECT_TRUE(atBound.ok) << atBound.message;
    const SequenceCheck over = checkSequence("0 " + std::string(kMaxFormulaLength - 1, '7') + "+1\n9 fine\n", "x");
    EXPECT_FALSE(over.ok);
    EXPECT_EQ(over.message, "Riga 1: formula troppo lunga (al massimo 4095 caratteri)");

    // A value as long as a line may be is echoed only in part.
    const SequenceCheck echo =
        checkSequence("0 440 volume=" + std::string(kMaxSequenceLineBytes - 13, 'x') + "\n9 fine\n", "x");
    // "0 440 volume=" is 13 bytes, so this line is exactly kMaxSequenceLineBytes and is still
    // split. The bad value is then quoted only by its first 60 characters followed by "...".
    EXPECT_EQ(echo.message, "Riga 1: volume non è un numero: \"" + std::string(60, 'x') + "...\"");
}

// Builds `count` sounding lines one second apart, then `fine`.
std::string secondsApart(std::size_t count) {
    std::string text = "# bound\n";
    for (std::size_t i = 0; i < count; ++i) text += std::to_string(i) + " 440\n";
    return text + std::to_string(count) + " fine\n";
}

TEST(SequenceBounds, TenThousandTimeLinesWithTheEndAndNoMore) {
    // Here there are kMaxSequenceLines - 1 sounding lines plus `fine`, exactly kMaxSequenceLines
    // timed lines in all, which is still accepted.
    const SequenceCheck most = checkSequence(secondsApart(kMaxSequenceLines - 1), "x");
    ASSERT_TRUE(most.ok) << most.message;
    EXPECT_EQ(most.sequence.lines.size(), kMaxSequenceLines - 1);
    EXPECT_EQ(most.sequence.lines.back().lineNumber, kMaxSequenceLines);
    // The lines are one second apart from 0, so the end equals the count of sounding lines.
    expectFraction(most.sequence.end, kMaxSequenceLines - 1);

    const SequenceCheck over = checkSequence(secondsApart(kMaxSequenceLines), "x");
    EXPECT_FALSE(over.ok);
    EXPECT_EQ(over.message, "Riga 10002: troppe righe con un tempo (al massimo 10000)");
}

TEST(SequenceBounds, TwentyFourHoursExactlyAndNotBeyond) {
    // The glide into 24:00:00 is accepted, but an end of 86400.5 is past the bound, and the fault
    // names that line.
    const SequenceCheck day = checkSequence("23:59:59.5 440 ->\n24:00:00 432\n86400.5 fine\n", "x");
    EXPECT_EQ(day.message, "Riga 3: il tempo 86400.5 supera le 24 ore");
    const SequenceCheck whole = checkSequence("0 440\n23:59:59.5 432\n24:00:00 fine\n", "x");
    ASSERT_TRUE(whole.ok) << whole.message;
    expectFraction(whole.sequence.end, kMaxSequenceSeconds);
    // 23:59:59.5 is 86399.5 seconds, kept exactly as 172799/2.
    expectFraction(whole.sequence.lines[1].start, 172799, 2);
}

std::string digits(std::size_t count, char digit = '1') { return std::string(count, digit); }

// Every number is bounded where it enters: a time, the end's time, an hours field, the
// seconds' decimals and every option's value. Zeros in front and closing zeros do not count.
TEST(SequenceNumbers, DigitsAreBoundedWhereTheyEnter) {
    // `most` has exactly the bound of significant digits; `over` has one more.
    const std::string most = digits(kMaxSequenceNumberDigits);
    const std::string over = digits(kMaxSequenceNumberDigits + 1);
    struct Case {
        std::string text;
        std::string start;  // how the message begins; empty when the text reads
    };
    // Cases with an empty start must read. Leading zeros in a time or hours field and trailing
    // zeros in decimals do not count. Zeros between the point and the first non-zero digit do
    // count, so "0." with 100 zeros and a 1 is over the bound. Every entry point is covered: a
    // sounding time, the end's time, hours, seconds' decimals and each option.
    const Case cases[] = {
        {"0 440 binaurale=0." + most + "\n9 fine\n", ""},
        {"0 440 volume=0.5" + digits(500, '0') + "\n9 fine\n", ""},
        {digits(500, '0') + "1 440\n9 fine\n", ""},
        {"0 440\n" + digits(300, '0') + "1:00:00." + digits(98) + digits(300, '0') + " fine\n", ""},
        {over + " 440\n9 fine\n", "Riga 1: tempo con troppe cifre (al massimo 100 significative): \""},
        {"0 440\n1." + over + " fine\n", "Riga 2: tempo con troppe cifre (al massimo 100 significative): \""},
        {"0 440\n" + over + ":00:00 fine\n", "Riga 2: tempo con troppe cifre (al massimo 100 significative): \""},
        {"0 440\n1:00:00." + over + " fine\n", "Riga 2: tempo con troppe cifre (al massimo 100 significative): \""},
        {"0 440 volume=0." + over + "\n9 fine\n", "Riga 1: volume con troppe cifre (al massimo 100 significative): \""},
        {"0 440 volume=0." + digits(100, '0') + "1\n9 fine\n", "Riga 1: volume con troppe cifre (al massimo 100 significative): \""},
        {"0 440 binaurale=-0." + over + "\n9 fine\n", "Riga 1: binaurale con troppe cifre (al massimo 100 significative): \""},
        {"0 440 isocrono=1." + over + "\n9 fine\n", "Riga 1: isocrono con troppe cifre (al massimo 100 significative): \""},
        {"0 440 rumore=rosa:0." + over + "\n9 fine\n",
         "Riga 1: livello del rumore con troppe cifre (al massimo 100 significative): \""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        const SequenceCheck check = checkSequence(c.text, "x");
        if (c.start.empty()) {
            EXPECT_TRUE(check.ok) << check.message;
        } else {
            EXPECT_FALSE(check.ok);
            // rfind at 0 checks only that the message begins with `start`, since the quoted value
            // after it is long.
            EXPECT_EQ(check.message.rfind(c.start, 0), 0u) << check.message;
        }
    }
}

// A line longer than any real line is refused as such, with its number, before it is split:
// a million-digit value and a one-line file of 2 MB alike.
TEST(SequenceNumbers, LinesAreBoundedBeforeTheyAreRead) {
    // "0 440 # " is 8 bytes, so the padding makes the line exactly kMaxSequenceLineBytes, counted
    // without its newline, and a comment filling it is accepted.
    const std::string padded = "0 440 # " + std::string(kMaxSequenceLineBytes - 8, 'x');
    ASSERT_EQ(padded.size(), kMaxSequenceLineBytes);
    const SequenceCheck atBound = checkSequence(padded + "\n9 fine\n", "x");
    EXPECT_TRUE(atBound.ok) << atBound.message;

    const std::string tooLong = "Riga 2: riga troppo lunga (oltre 16384 byte)";
    EXPECT_EQ(checkSequence("# a\n" + padded + "x\n9 fine\n", "x").message, tooLong);
    // A million-digit value is refused for the line's length before any digit bound applies.
    EXPECT_EQ(checkSequence("0 440\n1 440 volume=0." + digits(1000000) + "\n9 fine\n", "x").message, tooLong);
    std::string oneLine = "\n0 ";
    for (int k = 0; k < (1 << 20); ++k) oneLine += "1+";
    EXPECT_EQ(checkSequence(oneLine + "1\n9 fine\n", "x").message, tooLong);
}

// Control bytes echoed from the file are written out, never passed on raw.
TEST(SequenceFaults, ControlBytesAreShownEscaped) {
    using namespace std::string_literals;
    struct Case {
        std::string text;
        std::string message;
    };
    // The `s` literal keeps the NUL inside the text. Bytes below 0x20 and 0x7F are shown as \xHH
    // in upper-case hex, while printable bytes such as "[31m" stay as they are.
    const Case cases[] = {
        {"0 440 volume=\0\x1b[31m\x7f\n9 fine\n"s, "Riga 1: volume non è un numero: \"\\x00\\x1B[31m\\x7F\""},
        {"0\x01 440\n9 fine\n"s, "Riga 1: tempo non valido: \"0\\x01\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(checkSequence(c.text, "x").message, c.message);
    }
    // The engine's own refusal, which echoes the formula's token, goes the same way.
    const SequenceCheck formula = checkSequence("0 440\n1 44\0 0\n9 fine\n"s, "x");
    EXPECT_FALSE(formula.ok);
    EXPECT_EQ(formula.message.rfind("Riga 2: ", 0), 0u) << formula.message;
    // Casting to unsigned char lets bytes from 0x80 up, such as the UTF-8 in the messages, pass
    // the check.
    for (const char c : formula.message) EXPECT_GE(static_cast<unsigned char>(c), 0x20u) << formula.message;
}

// A formula that divides by zero keeps the engine's value (N : 0 = N) and leaves the note the
// direct lock gives, once per line, a repeated formula included.
TEST(SequenceNotes, DivisionByZeroIsNotedForEachLine) {
    const SequenceCheck check = checkSequence("0 1/0\n1 440\n2 1/0 volume=0.5\n3 5:0\n4 fine\n", "x");
    ASSERT_TRUE(check.ok) << check.message;
    const std::vector<std::string> want = {std::string("Riga 1: ") + kZeroDivisionNote,
                                           std::string("Riga 3: ") + kZeroDivisionNote,
                                           std::string("Riga 4: ") + kZeroDivisionNote};
    EXPECT_EQ(check.notes, want);
    // "1/0" keeps 1 and "5:0" keeps 5, so each line still has a frequency.
    expectFraction(check.sequence.lines[0].values.frequency, 1);
    expectFraction(check.sequence.lines[3].values.frequency, 5);
    // A file with no division by zero leaves no notes.
    EXPECT_TRUE(checkSequence(kExample, "x").notes.empty());
}

// All the formulas of a file share one time budget: past it the reading stops at the line it
// reached, even inside a slow formula.
TEST(SequenceBudget, SlowFormulasStopAtTheLineReached) {
    using std::chrono::milliseconds;
    // A formula slow enough on its own to use up a 300 ms budget.
    const std::string slow = "tan(exp(19000))+tan(exp(19001))";
    struct Case {
        std::string text;
        milliseconds budget;
        std::string message;
    };
    const Case cases[] = {
        {"# nothing yet\n0 440\n1 fine\n", milliseconds(0),
         "Riga 2: lettura interrotta: le formule hanno superato il tempo concesso (0 s per tutta la sequenza)"},
        {"0 440\n1 432\n2 " + slow + "\n3 fine\n", milliseconds(300),
         "Riga 3: lettura interrotta: le formule hanno superato il tempo concesso (0.3 s per tutta la sequenza)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The third argument is the one budget shared by all formulas of the file.
        const SequenceCheck check = checkSequence(c.text, "x", c.budget);
        EXPECT_FALSE(check.ok);
        EXPECT_EQ(check.message, c.message);
    }
}

// A cancelled load (the window closing) ends as cancelled, not as a faulty line.
TEST(SequenceBudget, ACancelledReadingThrowsCancelled) {
    // The flag is already set inside the scope, so the reading throws WorkCancelled instead of
    // returning a check with a line's message.
    const std::atomic<bool> cancelled{true};
    const WorkCancelScope scope(cancelled);
    EXPECT_THROW(checkSequence("0 tan(exp(19000))\n1 fine\n", "x"), WorkCancelled);
}

}  // namespace
}  // namespace veltrano
