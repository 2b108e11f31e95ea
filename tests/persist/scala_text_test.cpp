// SPDX-License-Identifier: GPL-3.0-or-later
// Scala files as found in the wild, read into exact key tables; the faulty ones refused with
// their line; scales and maps written back and read to the same keys; MTS dumps decoded back
// within a rounding step on every key.
#include "persist/scala_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "persist/mts_dump.h"
#include "tuning/temperaments.h"

namespace veltrano {
namespace {

// Builds the 128-key table for `scale`: with no map the default anchor is used; with a map the
// anchor comes from `mapAnchor`, and a refusal there fails the test with its message and gives an
// empty table, so the later size check catches it.
std::vector<TunedKey> tableOf(const Scale& scale, const KeyboardMap* map) {
    if (map == nullptr) return keyTable(scale, nullptr, defaultAnchor(scale, std::nullopt));
    std::string refusal;
    const std::optional<TuningAnchor> anchor = mapAnchor(scale, *map, std::nullopt, refusal);
    EXPECT_TRUE(anchor) << refusal;
    return anchor ? keyTable(scale, map, *anchor) : std::vector<TunedKey>();
}

// "num/den" for an exact key, "-" for an unmapped one, else its value to 30 decimals.
std::string keyText(const TunedKey& key) {
    // Unmapped keys print as "-". Rational keys print as an exact fraction, so equal tables give
    // equal text.
    if (!key.mapped) return "-";
    const BigFraction& v = key.frequency.value;
    if (key.frequency.rational) return v.num.toString() + "/" + v.den.toString();
    return v.toDecimalString(30);
}

// Exercises the reader's tolerance: CRLF line ends, comment and blank lines before the count, a
// leading space on every value, label text after "6/5", a tab and comment after "3/2", and a
// trailing comment after the last degree.
const char* const kJust12 =
    "! just12.scl\r\n!\r\n\r\n 12\r\n!\r\n 16/15\r\n 9/8\r\n 6/5  minor third\r\n 5/4\r\n 4/3\r\n 45/32\r\n"
    " 3/2\t! fifth\r\n 8/5\r\n 5/3\r\n 9/5\r\n 15/8\r\n 2/1\r\n! Offset: 0\r\n";
// In field order: map size 12, keys 0 to 127, middle key 60, reference key 69 at 440.0 Hz, octave
// degree 12, then the twelve entries 0 to 11. Key 60 is therefore 440 divided by 5/3, which is
// 264, and key 61 is 264 times 16/15, which is 1408/5.
const char* const kStandardMap = "! 440 on La4\n12\n0\n127\n60\n69\n440.0\n12\n0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n";

struct KeyWant {
    int key;
    const char* value;
};

// One real-world file pair with its expected description, degree count and a sample of exact key
// values. Keys that are not listed are still checked by the write-back pass.
struct WildCase {
    const char* name;
    const char* scl;
    const char* kbm;  // nullptr: no map
    const char* description;
    std::size_t notes;
    std::vector<KeyWant> keys;
};

// Worked checks of the cases. Key 0 is five octaves below 264, so 33/4. In Bohlen-Pierce, key 59
// is degree 12 (25/9) one 3/1 period down from 100 Hz, so 2500/27. In the white-key map, key 61 is
// "x", and keys outside 48 to 84 are unmapped.
TEST(ScalaWild, ReadsToExactKeyTables) {
    const WildCase cases[] = {
        {"blank description, labels, CRLF, trailing offset comment", kJust12, kStandardMap, "", 12,
         {{60, "264/1"}, {61, "1408/5"}, {67, "396/1"}, {69, "440/1"}, {72, "528/1"}, {0, "33/4"}, {127, "12672/1"}}},
        {"Bohlen-Pierce, period 3/1, linear map of size 0",
         "Bohlen-Pierce just\n13\n27/25\n25/21\n9/7\n7/5\n75/49\n5/3\n9/5\n49/25\n15/7\n7/3\n63/25\n25/9\n3/1\n",
         "! linear\n0\n0\n127\n60\n60\n100\n13\n", "Bohlen-Pierce just", 13,
         {{60, "100/1"}, {73, "300/1"}, {47, "100/3"}, {66, "500/3"}, {59, "2500/27"}}},
        {"cents, not ascending, no map: key 60 at La4 * 2^(-9/12)", "Not ascending\n4\n700.0\n400.\n-5.0\n1200.\n",
         nullptr, "Not ascending", 4,
         {{60, "261.625565300598634677849993523305"},
          {61, "391.995435981749294085699530459826"},
          {62, "329.627556912869929735841761046555"},
          {63, "260.871051123963757159156150913822"},
          {64, "523.251130601197269355699987046609"},
          {59, "130.435525561981878579578075456911"}}},
        {"a ratio far beyond 2^64", "Huge\n2\n12157665459056928801/9223372036854775808\n2/1\n",
         "0\n0\n127\n60\n60\n256\n2\n", "Huge", 2,
         {{60, "256/1"}, {61, "12157665459056928801/36028797018963968"}, {62, "512/1"}}},
        {"integers, blanks between pitches, text after values", "  Pentad  \n 3 notes\n5/4 \n\n3/2\t! fifth\n2\n",
         "0\n0\n127\n60\n60\n200.000\n3\n", "Pentad", 3,
         {{61, "250/1"}, {62, "300/1"}, {63, "400/1"}, {57, "100/1"}}},
        {"white keys only, a key range and unmapped x", kJust12,
         "12\n48\n84\n60\n69\n440\n12\n0\nx\n2\nx\n4\n5\nx\n7\nx\n9\nx\n11\n", "", 12,
         {{61, "-"}, {47, "-"}, {85, "-"}, {62, "297/1"}, {48, "132/1"}, {84, "1056/1"}}},
        {".ascl names and reference pitch",
         "! a.ascl\n12-EDO named\n12\n100.\n200.\n300.\n400.\n500.\n600.\n700.\n800.\n900.\n1000.\n1100.\n1200.\n"
         "! @ABL NOTE_NAMES C \"C sharp\" D D# E F F# G G# A A# B\n! @ABL REFERENCE_PITCH 4 9 440.0\n",
         nullptr, "12-EDO named", 12, {{69, "440/1"}, {81, "880/1"}, {60, "261.625565300598634677849993523305"}}},
    };
    // Each case is read, checked against the expected keys, then written back and read again to
    // confirm the text form loses nothing.
    for (const WildCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ScalaRead read = readScala(c.scl);
        ASSERT_TRUE(read.ok) << read.message;
        EXPECT_EQ(read.scale.description, c.description);
        EXPECT_EQ(read.scale.size(), c.notes);
        KeyboardMap map;
        if (c.kbm != nullptr) {
            const KeyboardMapRead m = readKeyboardMap(c.kbm);
            ASSERT_TRUE(m.ok) << m.message;
            map = m.map;
        }
        // `map` is only meaningful when a map file was given; otherwise a null map selects the
        // default anchor.
        const std::vector<TunedKey> keys = tableOf(read.scale, c.kbm != nullptr ? &map : nullptr);
        ASSERT_EQ(keys.size(), 128u);
        for (const KeyWant& k : c.keys) {
            SCOPED_TRACE(k.key);
            EXPECT_EQ(keyText(keys[static_cast<std::size_t>(k.key)]), k.value);
        }

        // Written back, the scale and the map give the same exact pitches and keys.
        const ScalaRead again = readScala(scalaText(read.scale, "again.scl"));
        ASSERT_TRUE(again.ok) << again.message;
        ASSERT_EQ(again.scale.size(), read.scale.size());
        // Degrees are compared exactly, not by a formatted value, so any loss in `scalaText` shows
        // up here.
        for (std::size_t i = 0; i < read.scale.size(); ++i) EXPECT_TRUE(again.scale.degrees[i].pitch == read.scale.degrees[i].pitch) << i;
        EXPECT_EQ(again.scale.noteNames, read.scale.noteNames);
        // The map is round-tripped through `keyboardMapText` and paired with the re-read scale.
        // Every one of the 128 keys, not just the listed ones, must print the same as before.
        if (c.kbm != nullptr) {
            const KeyboardMapRead m = readKeyboardMap(keyboardMapText(map));
            ASSERT_TRUE(m.ok) << m.message;
            const std::vector<TunedKey> back = tableOf(again.scale, &m.map);
            for (std::size_t k = 0; k < keys.size(); ++k) EXPECT_EQ(keyText(back[k]), keyText(keys[k])) << k;
        }
    }
}

// Names with spaces arrive quoted and stay whole. Degree -1 takes the name of the last degree of
// the period, here "Sol". Writing the scale back quotes the name again.
TEST(ScalaWild, AsclNamesLabelDegrees) {
    const ScalaRead read = readScala("x\n3\n5/4\n3/2\n2/1\n! @ABL NOTE_NAMES Do \"Mi giusto\" Sol\n");
    ASSERT_TRUE(read.ok) << read.message;
    EXPECT_EQ(read.scale.degreeLabel(1), "Mi giusto");
    EXPECT_EQ(read.scale.degreeLabel(-1), "Sol");
    EXPECT_NE(scalaText(read.scale, "x.scl").find("NOTE_NAMES Do \"Mi giusto\" Sol"), std::string::npos);
}

// The lone byte E9 is not valid UTF-8. The reader takes it as Latin-1 and stores the description
// with its two-byte UTF-8 form.
TEST(ScalaWild, Latin1DescriptionIsKept) {
    const ScalaRead read = readScala("Gam\xe9 tempered\n1\n2/1\n");
    ASSERT_TRUE(read.ok) << read.message;
    EXPECT_EQ(read.scale.description, "Gam\xc3\xa9 tempered");
}

TEST(ScalaFaults, RefusalsNameTheLine) {
    const std::string longTerm(101, '7');
    struct Case {
        const char* text;
        std::string message;
    };
    // Five degrees are declared and four given, so the refusal reports one missing.
    const Case cases[] = {
        {"x\n5\n16/15\n9/8\n6/5\n5/4\n", "Mancano 1 note: il file ne dichiara 5"},
        {"x\nabc\n", "Riga 2: numero di note non valido"},
        {"! c\nx\n-2\n", "Riga 3: numero di note non valido"},
        {"x\n3\n3/2\n-3/2\n", "Riga 4: rapporto non positivo: -3/2"},
        {"x\n3\nabc\n", "Riga 3: altezza non valida: \"abc\""},
        {"x\n2\n1.2.3\n", "Riga 3: altezza non valida: \"1.2.3\""},
        {"x\n2\n3/2/5\n", "Riga 3: altezza non valida: \"3/2/5\""},
        {"x\n2\n\x1b[31m\n", "Riga 3: altezza non valida: \"\\x1B[31m\""},
        {"x\n1\n3/0\n", "Riga 3: denominatore zero: 3/0"},
        {"x\n1\n0/5\n", "Riga 3: rapporto non positivo: 0/5"},
        {"x\n1\n10000000.0\n", "Riga 3: altezza fuori misura (al massimo 999999 cent e 100 decimali): \"10000000.0\""},
        {"x\n200000\n", "Riga 2: troppe note: 200000 (al massimo 100000)"},
        {"", "Il file non contiene una scala"},
        {"! only a comment\n", "Il file non contiene una scala"},
        {"x\n", "Manca il numero di note"},
        {"x\n12\n2/1\n! @ABL REFERENCE_PITCH 4 x 440\n", "Riga 4: REFERENCE_PITCH vuole ottava, indice e frequenza in Hz"},
        {"x\n1\n2/1\n! @ABL REFERENCE_PITCH 4 1 440\n", "Riga 4: REFERENCE_PITCH indica il grado 1, ma la scala ha 1 note"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ScalaRead read = readScala(c.text);
        EXPECT_FALSE(read.ok);
        EXPECT_EQ(read.message, c.message);
    }
    // A term past the digit bound is refused before it becomes a big number, echoed short.
    const ScalaRead read = readScala("x\n1\n" + longTerm + "/1\n");
    EXPECT_EQ(read.message, "Riga 3: numero con troppe cifre (oltre 100): \"" + longTerm.substr(0, 60) + "...\"");
    // Zeros in front do not count.
    EXPECT_TRUE(readScala("x\n1\n" + std::string(500, '0') + "2/1\n").ok);
}

TEST(KeyboardMapFaults, RefusalsNameTheLine) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"abc\n", "Riga 1: dimensione della mappa non valida: \"abc\" (da 0 a 100000)"},
        {"! c\n12\n0\n200\n", "Riga 4: ultimo tasto non valido: \"200\" (da 0 a 127)"},
        {"0\n0\n127\n60\n69\n-440\n", "Riga 6: frequenza di riferimento non valida: \"-440\""},
        {"0\n0\n127\n60\n69\n", "Il file finisce prima di: frequenza di riferimento"},
        {"2\n0\n127\n60\n69\n440\n12\n0\ny\n", "Riga 9: voce della mappa non valida (un grado o x): \"y\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const KeyboardMapRead read = readKeyboardMap(c.text);
        EXPECT_FALSE(read.ok);
        EXPECT_EQ(read.message, c.message);
    }
    // An unmapped reference key cannot carry the reference frequency.
    const KeyboardMapRead read = readKeyboardMap("2\n0\n127\n60\n69\n440\n12\n0\nx\n");
    ASSERT_TRUE(read.ok);
    std::string refusal;
    EXPECT_FALSE(mapAnchor(Scale(), read.map, std::nullopt, refusal));
    EXPECT_EQ(refusal, "Il tasto di riferimento 69 non è mappato");
}

// Key 0 is 60 keys below the middle, and each map repetition moves 1000000 degrees, so it plays
// degree -60000000. `tuneKeys` must refuse by the digit estimate before raising 3/2 to that power.
TEST(KeyboardMapFaults, AKeyTooFarFromDegreeZeroIsRefusedBeforeItsPower) {
    // A map whose pattern spans a million degrees: key 61 would play 3/2 to the millionth.
    const ScalaRead scale = readScala("fifths\n1\n3/2\n");
    const KeyboardMapRead map = readKeyboardMap("1\n0\n127\n60\n60\n440\n1000000\n0\n");
    ASSERT_TRUE(scale.ok && map.ok);
    std::string refusal;
    EXPECT_FALSE(tuneKeys(scale.scale, &map.map, std::nullopt, refusal));
    EXPECT_EQ(refusal, "Il tasto 0 suona il grado -60000000: troppo lontano dal grado 0 (oltre 30000 cifre)");
}

// Every built-in temperament is written to Scala text and read back. Keys are compared to 30
// decimals, because irrational cents are written with 40 decimals and cannot come back exact.
TEST(ScalaWriteBack, BuiltInsReadBackToTheSameKeys) {
    for (const Temperament& t : temperaments()) {
        SCOPED_TRACE(t.id);
        const ScalaRead read = readScala(scalaText(t.scale, t.id + ".scl"));
        ASSERT_TRUE(read.ok) << read.message;
        const std::vector<TunedKey> keys = tableOf(t.scale, nullptr);
        const std::vector<TunedKey> back = tableOf(read.scale, nullptr);
        // Irrational cents go out with 40 decimals: the keys agree far past the 30 compared,
        // though a key that was rational only by cancelling roots (Werckmeister's Sol) comes
        // back as that decimal value.
        for (std::size_t k = 0; k < keys.size(); ++k) {
            EXPECT_EQ(back[k].frequency.value.toDecimalString(30), keys[k].frequency.value.toDecimalString(30)) << k;
        }
        EXPECT_EQ(read.scale.noteNames, t.scale.noteNames);
    }
}

// Covers every built-in table plus a 3/1-period scale. The name is cut to its first 16 bytes in
// the header.
TEST(MtsDump, DecodesBackWithinAStepOnEveryKey) {
    std::vector<std::vector<TunedKey>> tables;
    for (const Temperament& t : temperaments()) tables.push_back(tableOf(t.scale, nullptr));
    const ScalaRead bp = readScala("BP\n3\n9/7\n5/3\n3/1\n");
    ASSERT_TRUE(bp.ok);
    tables.push_back(tableOf(bp.scale, nullptr));
    for (const std::vector<TunedKey>& keys : tables) {
        const MtsDump dump = mtsBulkDump(keys, "Vallotti 440 Hz and more");
        ASSERT_EQ(dump.bytes.size(), kMtsDumpBytes);
        EXPECT_EQ(std::string(dump.bytes.begin() + 6, dump.bytes.begin() + 22), "Vallotti 440 Hz ");
        const auto decoded = decodeMtsBulkDump(dump.bytes);
        ASSERT_TRUE(decoded);
        for (std::size_t k = 0; k < keys.size(); ++k) {
            SCOPED_TRACE(k);
            // Clamped keys are pinned to a range end, so their error is not meaningful and is
            // skipped.
            if (dump.clamped[k]) continue;
            // The exact fractional MIDI note is 69 plus 12·log2(f/440), and the difference times
            // 100 is in cents. The bound of 0.0031 cents is just over half of 100/16384 cents, the
            // resolution of the two 7-bit fraction bytes.
            const double exact = 69.0 + 12.0 * std::log2(toDouble(keys[k].frequency.value) / 440.0);
            EXPECT_LE(std::fabs((*decoded)[k] - exact) * 100.0, 0.0031);
            EXPECT_NEAR(dump.errorCents[k], ((*decoded)[k] - exact) * 100.0, 1e-9);
        }
    }
}

TEST(MtsDump, HeaderChecksumAndRange) {
    const Temperament* et = findTemperament("equabile12");
    ASSERT_NE(et, nullptr);
    const std::vector<TunedKey> keys = tableOf(et->scale, nullptr);
    // The third and sixth header bytes are the two numeric arguments, 0x7F and 3, passed through.
    MtsDump dump = mtsBulkDump(keys, "12-TET", 0x7F, 3);
    const std::vector<std::uint8_t> head = {0xF0, 0x7E, 0x7F, 0x08, 0x01, 0x03};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), dump.bytes.begin()));
    EXPECT_EQ(dump.bytes.back(), 0xF7);
    // 12-tone equal at 440: key k is semitone k exactly.
    for (std::size_t k = 0; k < 128; ++k) {
        EXPECT_EQ(dump.bytes[22 + 3 * k], k);
        EXPECT_EQ(dump.bytes[23 + 3 * k], 0);
        EXPECT_EQ(dump.bytes[24 + 3 * k], 0);
    }
    // One byte changed: the checksum no longer holds.
    dump.bytes[100] ^= 1;
    EXPECT_FALSE(decodeMtsBulkDump(dump.bytes));
    // Keys beyond the dump's range go at its ends, never at the reserved 7F 7F 7F.
    const ScalaRead wide = readScala("wide\n1\n3/1\n");
    ASSERT_TRUE(wide.ok);
    const MtsDump clamped = mtsBulkDump(tableOf(wide.scale, nullptr), "wide");
    EXPECT_TRUE(clamped.clamped[127]);
    EXPECT_TRUE(clamped.clamped[0]);
    EXPECT_EQ(clamped.bytes[22 + 3 * 127], 0x7F);
    EXPECT_EQ(clamped.bytes[23 + 3 * 127], 0x7F);
    EXPECT_EQ(clamped.bytes[24 + 3 * 127], 0x7E);
    // So do keys past a double's range, whose frequency reads as infinite.
    const ScalaRead huge = readScala("enorme\n1\n999999.0\n");
    ASSERT_TRUE(huge.ok);
    const MtsDump top = mtsBulkDump(tableOf(huge.scale, nullptr), "enorme");
    EXPECT_TRUE(top.clamped[127]);
    EXPECT_EQ(top.bytes[22 + 3 * 127], 0x7F);
    EXPECT_EQ(top.bytes[23 + 3 * 127], 0x7F);
    EXPECT_EQ(top.bytes[24 + 3 * 127], 0x7E);
    EXPECT_EQ(top.bytes[22 + 3 * 0], 0x00);
}

}  // namespace
}  // namespace veltrano
