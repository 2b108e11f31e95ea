// SPDX-License-Identifier: GPL-3.0-or-later
// The .onto writer and reader: exact bytes, both versions, and clean failure on any
// damaged file without touching the generator.
#include "persist/onto_file.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "onto_test_util.h"

namespace veltrano {
namespace {

using test::Bytes;
using test::OntoBuilder;

// The starting state for a load: a locked generator and the sentinel texts n0, d0 and f0, so a
// refused load can be seen to have changed nothing.
struct Loaded {
    GeneratorState generator = test::lockedGenerator();
    std::string num = "n0";
    std::string den = "d0";
    std::string freq = "f0";
};

class OntoFileTest : public ::testing::Test {
protected:
    test::ScratchDir dir;

    // Writes the bytes to in.onto, replacing the previous file, then reads them back through
    // readOntoFile. scopeZoom is the scope ring length a successful load asks for.
    bool load(const Bytes& bytes, Loaded& out, std::int32_t scopeZoom = 1200) {
        const std::string path = dir.file("in.onto");
        test::writeBytes(path, bytes);
        return readOntoFile(path, out.generator, out.num, out.den, out.freq, scopeZoom);
    }

    // A failed load must report failure and leave generator and texts as they were.
    void expectRejected(const Bytes& bytes) {
        Loaded out;
        // A second Loaded, built the same way, provides the untouched generator to compare
        // against.
        const Loaded before;
        EXPECT_FALSE(load(bytes, out));
        test::expectSameGenerator(out.generator, before.generator);
        EXPECT_EQ(out.num, "n0");
        EXPECT_EQ(out.den, "d0");
        EXPECT_EQ(out.freq, "f0");
    }
};

TEST_F(OntoFileTest, FractionIsWrittenByteForByte) {
    GeneratorState g;
    g.lockToFraction(BigInt(432), BigInt(1), 48000, GeneratorSource::DirectLock);
    const std::string path = dir.file("a.onto");
    ASSERT_EQ(writeOntoFile(path, g), SaveOutcome::Saved);
    // 8 magic + 4 mode + 8 rate + (4 + 3) + (4 + 1) = 32 bytes. 48000 is 0xBB80, stored low byte
    // first as 80 BB.
    const Bytes expected = {'V', 'T', '_', 'O', 'N', 'T', 'O', '2',  // magic
                            1, 0, 0, 0,                              // mode
                            0x80, 0xBB, 0, 0, 0, 0, 0, 0,            // 48000
                            3, 0, 0, 0, '4', '3', '2',               // numerator
                            1, 0, 0, 0, '1'};                        // denominator
    EXPECT_EQ(test::readBytes(path), expected);
    EXPECT_EQ(expected.size(), 32u);
}

TEST_F(OntoFileTest, TraceIsWrittenByteForByte) {
    GeneratorState g;
    g.loadTrace({0.5f, -1.0f, 0.25f}, 44100);
    const std::string path = dir.file("t.onto");
    ASSERT_EQ(writeOntoFile(path, g), SaveOutcome::Saved);
    // 12 bytes of magic and mode, 8 of rate, 8 of count and 12 of samples make 40. 0.5f is
    // 0x3F000000, stored as 00 00 00 3F.
    const Bytes expected = {'V', 'T', '_', 'O', 'N', 'T', 'O', '2', 2, 0, 0, 0,     // magic, mode
                            0x44, 0xAC, 0, 0, 0, 0, 0, 0,                          // 44100
                            3, 0, 0, 0, 0, 0, 0, 0,                                // count
                            0, 0, 0, 0x3F, 0, 0, 0x80, 0xBF, 0, 0, 0x80, 0x3E};  // 0.5, -1, 0.25
    EXPECT_EQ(test::readBytes(path), expected);
    EXPECT_EQ(expected.size(), 40u);
}

TEST_F(OntoFileTest, RadarLockKeepsItsUnreducedTexts) {
    // A radar fraction carries a common factor and hundreds of digits; it is stored as locked.
    const std::string big(300, '7');
    // num is 777…7 × 6 and den is 10^299 × 4, so both are even: they share a factor of 2 that must
    // survive writing and reading.
    const BigInt num = BigInt::fromString(big).multiply(BigInt(6));
    const BigInt den = BigInt::fromString("1" + std::string(299, '0')).multiply(BigInt(4));
    GeneratorState g;
    g.lockToFraction(num, den, 48000, GeneratorSource::RadarLock);
    const std::string path = dir.file("r.onto");
    ASSERT_EQ(writeOntoFile(path, g), SaveOutcome::Saved);
    // The written bytes hold the decimal texts of num and den exactly as given.
    EXPECT_EQ(test::readBytes(path), test::v2Fraction(num.toString(), den.toString(), 48000));

    Loaded out;
    ASSERT_TRUE(load(test::readBytes(path), out));
    EXPECT_EQ(out.generator.numerator, num);
    EXPECT_EQ(out.generator.denominator, den);
    EXPECT_EQ(out.num, num.toString());
    EXPECT_EQ(out.den, den.toString());
}

TEST_F(OntoFileTest, IdleGeneratorSavesNothing) {
    // An idle generator has nothing to save, so the save fails and no file appears.
    const GeneratorState idle;
    EXPECT_EQ(writeOntoFile(dir.file("idle.onto"), idle), SaveOutcome::Failed);
    EXPECT_EQ(dir.entryCount(), 0u);

    // An existing file is neither truncated nor replaced by a failed save.
    test::writeBytes(dir.file("kept.onto"), {1, 2, 3});
    EXPECT_EQ(writeOntoFile(dir.file("kept.onto"), idle), SaveOutcome::Failed);
    EXPECT_EQ(test::readBytes(dir.file("kept.onto")), (Bytes{1, 2, 3}));
}

TEST_F(OntoFileTest, FractionRoundTripLocksFromPhaseZero) {
    struct Case {
        const char* num;
        const char* den;
        std::uint64_t rate;
        const char* frequency;
    };
    // Fractions are kept as written: 864/2 stays unreduced and −1/3 prints 80 decimal digits. The
    // 30-digit numerator over 7 divides exactly, so its frequency ends in .0.
    const Case cases[] = {
        {"864", "2", 48000, "432.0"},            // kept unreduced
        {"-1", "3", 96000, "-0." "33333333333333333333333333333333333333333333333333333333333333333333333333333333"},
        {"0", "1", 8000, "0.0"},
        {"123456789012345678901234567890", "7", 384000, "17636684144620811271604938270.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.num) + "/" + c.den);
        GeneratorState src;
        src.lockToFraction(BigInt::fromString(c.num), BigInt::fromString(c.den), c.rate, GeneratorSource::RadarLock);
        const std::string path = dir.file("rt.onto");
        ASSERT_EQ(writeOntoFile(path, src), SaveOutcome::Saved);

        Loaded out;
        // A nonzero phase before the load shows that the load resets it to zero.
        out.generator.phaseAccumulator = BigInt(5);
        ASSERT_TRUE(load(test::readBytes(path), out, 10));
        const GeneratorState& g = out.generator;
        EXPECT_EQ(g.mode, GeneratorMode::Fraction);
        EXPECT_EQ(g.source, GeneratorSource::DirectLock);  // a loaded fraction is labelled as a direct lock
        EXPECT_EQ(g.numerator.toString(), c.num);
        EXPECT_EQ(g.denominator.toString(), c.den);
        EXPECT_EQ(g.sampleRate, c.rate);
        EXPECT_TRUE(g.phaseAccumulator.isZero());
        // The phase wraps at denominator × rate.
        EXPECT_EQ(g.phaseModulus(), BigInt::fromString(c.den).multiply(BigInt(c.rate)));
        EXPECT_EQ(g.scopeRing.size(), 32u);  // zoom 10 is raised to 32
        EXPECT_EQ(g.gainOctave, 0.5f);       // weights and offset stay
        EXPECT_EQ(g.binauralDeltaHz, 3.0f);
        EXPECT_EQ(out.num, c.num);
        EXPECT_EQ(out.den, c.den);
        EXPECT_EQ(out.freq, c.frequency);
    }
}

TEST_F(OntoFileTest, TraceRoundTripKeepsEverySampleBit) {
    // Signed zeros, a denormal, the largest float and a value not exact in decimal; memcmp checks
    // every bit.
    const std::vector<float> samples = {0.0f, -0.0f, 1.0f, -1.0f, 1e-40f, 0.123456789f,
                                        std::numeric_limits<float>::max()};
    GeneratorState src;
    src.loadTrace(samples, 22050);
    const std::string path = dir.file("tr.onto");
    ASSERT_EQ(writeOntoFile(path, src), SaveOutcome::Saved);

    Loaded out;
    ASSERT_TRUE(load(test::readBytes(path), out));
    const GeneratorState& g = out.generator;
    EXPECT_EQ(g.mode, GeneratorMode::Trace);
    EXPECT_EQ(g.source, GeneratorSource::CapturedInput);
    EXPECT_EQ(g.sampleRate, 22050u);
    EXPECT_EQ(g.tracePosition, 0u);
    EXPECT_FALSE(g.paused);
    ASSERT_EQ(g.trace.size(), samples.size());
    EXPECT_EQ(std::memcmp(g.trace.data(), samples.data(), samples.size() * 4), 0);
    EXPECT_EQ(g.numerator, BigInt(7));  // the tone fields wait for the next lock
    // The scope ring is cleared to the requested zoom of 1200.
    EXPECT_EQ(g.scopeRing, std::vector<float>(1200, 0.0f));
    // A trace load sets fixed labels instead of numbers, and the first label carries the sample
    // count.
    EXPECT_EQ(out.num, "TRACCIA PUNTINA REALE (7 campioni)");
    EXPECT_EQ(out.den, "1 (Campionamento diretto ADC)");
    EXPECT_EQ(out.freq, "Onda Reale Catturata");
}

TEST_F(OntoFileTest, VersionOneFiles) {
    const std::string pow200 = "1" + std::string(200, '0');
    const std::string n4325 = "4325" + std::string(199, '0');
    struct Case {
        const char* name;
        Bytes bytes;
        std::string num;
        std::string den;
        std::uint64_t rate;
        std::string frequency;
    };
    // Version 1 holds decimal texts and a scale s. At s = 200, 432.5 becomes 4325 × 10^199 over
    // 10^200, and a missing scale gives the same. Digits past the scale are dropped, not rounded:
    // 3.14159 at s = 3 gives 3141/1000, and 7.9 at s = 0 gives 7. A comma also works as the
    // decimal point: −2,5 over 0.5 at s = 1 gives −25/5, unreduced. A zero or negative rate
    // becomes 48000.
    const Case cases[] = {
        {"scale 200", OntoBuilder().text("VT_ONTO1").i32(1).i32(44100).lengthText("432.5").lengthText("1").i32(200).b,
         n4325, pow200, 44100, "432.5"},
        {"missing scale", OntoBuilder().text("VT_ONTO1").i32(1).i32(44100).lengthText("432.5").lengthText("1").b,
         n4325, pow200, 44100, "432.5"},
        {"rate 0", OntoBuilder().text("VT_ONTO1").i32(1).i32(0).lengthText("3.14159").lengthText("1").i32(3).b,
         "3141", "1000", 48000, "3.141"},
        {"negative rate", OntoBuilder().text("VT_ONTO1").i32(1).i32(-5).lengthText("-2,5").lengthText("0.5").i32(1).b,
         "-25", "5", 48000, "-5.0"},
        {"scale 0", OntoBuilder().text("VT_ONTO1").i32(1).i32(8000).lengthText("7.9").lengthText("2").i32(0).b, "7",
         "2", 8000, "3.5"},
        // Version 1 keeps its own rule: any positive rate is taken as it is.
        {"rate above the panel", OntoBuilder().text("VT_ONTO1").i32(1).i32(1000000).lengthText("2").lengthText("1").b,
         "2" + std::string(200, '0'), pow200, 1000000, "2.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded out;
        ASSERT_TRUE(load(c.bytes, out));
        EXPECT_EQ(out.generator.mode, GeneratorMode::Fraction);
        EXPECT_EQ(out.generator.numerator.toString(), c.num);
        EXPECT_EQ(out.generator.denominator.toString(), c.den);
        EXPECT_EQ(out.generator.sampleRate, c.rate);
        EXPECT_EQ(out.num, c.num);
        EXPECT_EQ(out.den, c.den);
        EXPECT_EQ(out.freq, c.frequency);
    }
}

TEST_F(OntoFileTest, VersionOneTraceAndItsRate) {
    Loaded out;
    // A version 1 trace: mode 2, a 32-bit rate (−1, read as 48000), then a 64-bit count of 2.
    ASSERT_TRUE(load(OntoBuilder().text("VT_ONTO1").i32(2).i32(-1).u64(2).f32(0.75f).f32(-0.5f).b, out));
    EXPECT_EQ(out.generator.mode, GeneratorMode::Trace);
    EXPECT_EQ(out.generator.sampleRate, 48000u);
    EXPECT_EQ(out.generator.trace, (std::vector<float>{0.75f, -0.5f}));
}

// A trace file's samples are read straight into the trace, apart from the byte reader: both
// ways must give the same content, bit for bit, or refuse the same files.
TEST_F(OntoFileTest, TraceReadFromAFileIsWhatTheByteReaderReads) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"version 2", test::v2Trace({0.5f, -0.25f, nan, 1e-40f}, 44100)},
        {"version 1", OntoBuilder().text("VT_ONTO1").i32(2).i32(22050).u64(2).f32(0.75f).f32(-0.5f).b},
        {"empty trace", test::v2Trace({}, 48000)},
        {"bytes after the samples", OntoBuilder().text("VT_ONTO2").i32(2).u64(48000).u64(1).f32(0.5f).u32(7).b},
        {"one byte short", OntoBuilder().text("VT_ONTO2").i32(2).u64(48000).u64(2).f32(0.5f).u32(7).b},
        {"rate the panel cannot set", OntoBuilder().text("VT_ONTO2").i32(2).u64(0).u64(1).f32(0.5f).b},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("t.onto");
        test::writeBytes(path, c.bytes);
        const std::optional<OntoContent> fromFile = readOntoContent(path);
        const std::optional<OntoContent> fromBytes = parseOntoBytes(c.bytes.data(), c.bytes.size());
        // The two readers must agree on acceptance before their contents are compared.
        ASSERT_EQ(fromFile.has_value(), fromBytes.has_value());
        if (!fromFile) continue;
        EXPECT_EQ(fromFile->version, fromBytes->version);
        EXPECT_EQ(fromFile->sampleRate, fromBytes->sampleRate);
        ASSERT_EQ(fromFile->samples.size(), fromBytes->samples.size());
        // Bit for bit (a NaN is not equal to itself); an empty trace has no data to compare.
        if (fromFile->samples.empty()) continue;
        EXPECT_EQ(std::memcmp(fromFile->samples.data(), fromBytes->samples.data(), 4 * fromFile->samples.size()), 0);
    }
}

TEST_F(OntoFileTest, ZeroDenominatorPlaysTheNumerator) {
    Loaded out;
    // A zero denominator becomes 1 in the generator, so the phase modulus is the rate alone and
    // 432 plays as 432 Hz.
    ASSERT_TRUE(load(test::v2Fraction("432", "0", 48000), out));
    EXPECT_EQ(out.generator.numerator, BigInt(432));
    EXPECT_EQ(out.generator.denominator, BigInt(1));
    EXPECT_EQ(out.generator.phaseModulus(), BigInt(48000));
    EXPECT_EQ(out.den, "0");  // the panel shows what the file says
    EXPECT_EQ(out.freq, "432.0");

    // 0/0 follows the same rule: denominator 1 and frequency 0.
    ASSERT_TRUE(load(test::v2Fraction("0", "0", 48000), out));
    EXPECT_EQ(out.generator.denominator, BigInt(1));
    EXPECT_EQ(out.freq, "0.0");
}

TEST_F(OntoFileTest, NegativeDenominatorPassesItsSignToTheNumerator) {
    Loaded out;
    // 6/−4 is played as −6/4, not reduced, while the panel texts keep the signs from the file.
    ASSERT_TRUE(load(test::v2Fraction("6", "-4", 48000), out));
    EXPECT_EQ(out.generator.numerator, BigInt(-6));
    EXPECT_EQ(out.generator.denominator, BigInt(4));
    EXPECT_EQ(out.num, "6");
    EXPECT_EQ(out.den, "-4");
    EXPECT_EQ(out.freq, "-1.5");
}

TEST_F(OntoFileTest, EmptyTraceKeepsTheContentAndClearsTheScope) {
    Loaded out;
    const GeneratorState before = test::lockedGenerator();
    // An empty trace loads successfully but leaves mode, tone, rate and trace as they were. Only
    // the scope is resized to the zoom, 500 zeros, with its index at 0.
    ASSERT_TRUE(load(test::v2Trace({}, 44100), out, 500));
    EXPECT_EQ(out.generator.mode, before.mode);
    EXPECT_EQ(out.generator.numerator, before.numerator);
    EXPECT_EQ(out.generator.sampleRate, before.sampleRate);
    EXPECT_EQ(out.generator.trace, before.trace);
    EXPECT_EQ(out.generator.scopeRing, std::vector<float>(500, 0.0f));
    EXPECT_EQ(out.generator.scopeIndex, 0u);
    EXPECT_EQ(out.num, "TRACCIA PUNTINA REALE (0 campioni)");
}

TEST_F(OntoFileTest, WrongMagicInAnyByteFails) {
    const Bytes good = test::v2Fraction("432", "1", 48000);
    // Each of the eight magic bytes is damaged in turn by flipping its lowest bit.
    for (std::size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        Bytes bad = good;
        bad[i] = static_cast<std::uint8_t>(bad[i] ^ 0x01);  // "VT_ONTO3" at the last byte
        expectRejected(bad);
    }
    // An empty file and a lowercase magic are refused too.
    expectRejected({});
    expectRejected(OntoBuilder().text("vt_onto2").i32(1).u64(48000).lengthText("1").lengthText("1").b);
}

TEST_F(OntoFileTest, EveryPrefixOfAValidFileFails) {
    const Bytes files[] = {
        test::v2Fraction("432", "1", 48000),
        test::v2Trace({0.5f, -0.5f}, 48000),
        OntoBuilder().text("VT_ONTO1").i32(2).i32(48000).u64(1).f32(0.5f).b,
    };
    for (const Bytes& file : files) {
        // Every proper prefix, from zero bytes up to one byte short of the whole file, is refused.
        for (std::size_t n = 0; n < file.size(); ++n) {
            SCOPED_TRACE(n);
            expectRejected(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n)));
        }
    }
    // Version 1 may lack its whole trailing scale, never a part of it or anything before.
    const Bytes v1 = OntoBuilder().text("VT_ONTO1").i32(1).i32(48000).lengthText("1.5").lengthText("1").i32(1).b;
    for (std::size_t n = 0; n < v1.size(); ++n) {
        // n = size − 4 drops exactly the 32-bit scale, which version 1 allows, so that prefix is
        // skipped.
        if (n == v1.size() - 4) continue;
        SCOPED_TRACE(n);
        expectRejected(Bytes(v1.begin(), v1.begin() + static_cast<std::ptrdiff_t>(n)));
    }
}

TEST_F(OntoFileTest, DamagedFieldsFail) {
    const std::string tooLong(kMaxOntoDigits + 1, '9');
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // Modes outside 1 and 2 are refused, as are lengths and counts that run past the end. A count
    // of 0x4000000000000001 has a 4-byte size of 2^64 + 4, which wraps to 4 in 64-bit arithmetic,
    // exactly the bytes present. Texts must be an optional sign followed by digits, with no point
    // in version 2, within kMaxOntoDigits. The scale must stay within kMaxOntoScale, and a text of
    // kMaxOntoDigits − 100 digits at scale 101 grows to kMaxOntoDigits + 1 digits.
    const Case cases[] = {
        {"mode 0", OntoBuilder().text("VT_ONTO2").i32(0).u64(48000).lengthText("1").lengthText("1").b},
        {"mode 3", OntoBuilder().text("VT_ONTO2").i32(3).u64(48000).u64(0).b},
        {"mode -1", OntoBuilder().text("VT_ONTO1").i32(-1).i32(48000).u64(0).b},
        {"text past the end", OntoBuilder().text("VT_ONTO2").i32(1).u64(48000).u32(4).text("432").b},
        {"text length 2^32-1", OntoBuilder().text("VT_ONTO2").i32(1).u64(48000).u32(0xFFFFFFFFu).text("1").b},
        {"second text past the end",
         OntoBuilder().text("VT_ONTO2").i32(1).u64(48000).lengthText("432").u32(2).text("1").b},
        {"count past the end", OntoBuilder().text("VT_ONTO2").i32(2).u64(48000).u64(3).f32(1).f32(2).b},
        {"count whose byte size wraps", OntoBuilder().text("VT_ONTO2").i32(2).u64(48000).u64(0x4000000000000001ULL).f32(1).b},
        {"count 2^64-1", OntoBuilder().text("VT_ONTO2").i32(2).u64(48000).u64(~0ULL).f32(1).b},
        {"letter in numerator", test::v2Fraction("12a", "1", 48000)},
        {"sign alone", test::v2Fraction("1", "-", 48000)},
        {"two signs", test::v2Fraction("+-5", "1", 48000)},
        {"decimal point in version 2", test::v2Fraction("1.5", "1", 48000)},
        {"numerator over the digit bound", test::v2Fraction(tooLong, "1", 48000)},
        {"denominator over the digit bound", test::v2Fraction("1", "0" + tooLong, 48000)},
        {"negative scale", OntoBuilder().text("VT_ONTO1").i32(1).i32(0).lengthText("1").lengthText("1").i32(-1).b},
        {"enormous scale",
         OntoBuilder().text("VT_ONTO1").i32(1).i32(0).lengthText("1").lengthText("1").i32(0x7FFFFFFF).b},
        {"scale over the bound",
         OntoBuilder().text("VT_ONTO1").i32(1).i32(0).lengthText("1").lengthText("1").i32(kMaxOntoScale + 1).b},
        {"scale pushing the digits over the bound",
         OntoBuilder().text("VT_ONTO1").i32(1).i32(0).lengthText(std::string(kMaxOntoDigits - 100, '1'))
             .lengthText("1").i32(101).b},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRejected(c.bytes);
    }
}

TEST_F(OntoFileTest, VersionTwoRateIsOneThePanelCanSet) {
    // Each rate in the shared table is tried on a fraction and on a trace. The byte parser and the
    // file loader must both accept it, or both refuse it and leave the generator as it was.
    for (const test::RateCase& c : test::kVersionTwoRates) {
        SCOPED_TRACE(c.name);
        for (const Bytes& bytes : {test::v2Fraction("432", "1", c.rate), test::v2Trace({0.5f, -0.5f}, c.rate)}) {
            const std::optional<OntoContent> content = parseOntoBytes(bytes.data(), bytes.size());
            ASSERT_EQ(content.has_value(), c.accepted);
            if (!c.accepted) {
                expectRejected(bytes);
                continue;
            }
            EXPECT_EQ(content->sampleRate, c.rate);
            Loaded out;
            ASSERT_TRUE(load(bytes, out));
            EXPECT_EQ(out.generator.sampleRate, c.rate);
        }
        // The writer keeps to the same range, so every file it writes loads again.
        GeneratorState g;
        g.loadTrace({0.5f, -0.5f}, 48000);
        // The rate is set directly after loadTrace, so the writer meets every rate in the table.
        g.sampleRate = c.rate;
        const std::string path = dir.file("w.onto");
        EXPECT_EQ(writeOntoFile(path, g), c.accepted ? SaveOutcome::Saved : SaveOutcome::Failed);
        // A refused rate is expected to leave no bytes, and remove clears the path before the next
        // rate.
        EXPECT_EQ(test::readBytes(path), c.accepted ? test::v2Trace({0.5f, -0.5f}, c.rate) : Bytes{});
        std::remove(path.c_str());
    }
}

TEST_F(OntoFileTest, BoundsThemselvesAreAccepted) {
    const std::string longest(kMaxOntoDigits, '9');
    Loaded out;
    // The longest allowed numerator and denominator are equal, so the frequency is exactly 1.
    ASSERT_TRUE(load(test::v2Fraction(longest, longest, 48000), out));
    EXPECT_EQ(out.freq, "1.0");
    // 2/4 at the largest scale s becomes 2 × 10^s over 4 × 10^s, still 0.5, and the denominator
    // has s + 1 digits.
    ASSERT_TRUE(load(OntoBuilder().text("VT_ONTO1").i32(1).i32(0).lengthText("2").lengthText("4")
                         .i32(kMaxOntoScale).b, out));
    EXPECT_EQ(out.freq, "0.5");
    EXPECT_EQ(out.generator.denominator.digitCount(), static_cast<std::size_t>(kMaxOntoScale) + 1);

    // The writer refuses what the reader would refuse, so every saved file loads again.
    GeneratorState g;
    // One digit over the bound: the save fails and no file is created.
    g.lockToFraction(BigInt::fromString(longest + "9"), BigInt(1), 48000, GeneratorSource::DirectLock);
    EXPECT_EQ(writeOntoFile(dir.file("huge.onto"), g), SaveOutcome::Failed);
    EXPECT_EQ(dir.entryCount(), 1u);  // only in.onto
}

TEST_F(OntoFileTest, UnreadablePathsFail) {
    // A named pipe nobody writes to would block a plain open for ever.
    ASSERT_EQ(::mkfifo(dir.file("pipe.onto").c_str(), 0600), 0);
    // One byte past the largest legal file is refused before anything is read.
    test::writeSparseTrace(dir.file("huge.onto"), kMaxOntoFileBytes + 1);
    // A missing file, a folder, a FIFO and an oversized file all fail, with the generator and
    // texts untouched.
    for (const std::string& path : {dir.file("missing.onto"), dir.path.string(), dir.file("pipe.onto"),
                                    dir.file("huge.onto")}) {
        SCOPED_TRACE(path);
        Loaded out;
        const Loaded before;
        EXPECT_FALSE(readOntoFile(path, out.generator, out.num, out.den, out.freq, 1200));
        test::expectSameGenerator(out.generator, before.generator);
        EXPECT_EQ(out.num, "n0");
    }
}

// Saving replaces the target only once every byte is on disk.
class AtomicSaveTest : public ::testing::Test {
protected:
    test::ScratchDir dir;
    GeneratorState locked;
    // Every test here saves a 432/1 lock at 48000 Hz, which makes 32 bytes.
    void SetUp() override { locked.lockToFraction(BigInt(432), BigInt(1), 48000, GeneratorSource::DirectLock); }
};

TEST_F(AtomicSaveTest, ReplacesAnExistingFileAndLeavesNoTemporary) {
    const std::string path = dir.file("x.onto");
    // A 500-byte file is replaced by the 32-byte one. A single entry in the folder means no
    // temporary file remains.
    test::writeBytes(path, Bytes(500, 0xAA));
    ::chmod(path.c_str(), 0640);
    ASSERT_EQ(writeOntoFile(path, locked), SaveOutcome::Saved);
    EXPECT_EQ(test::readBytes(path), test::v2Fraction("432", "1", 48000));
    EXPECT_EQ(dir.entryCount(), 1u);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // the file keeps its permissions
}

TEST_F(AtomicSaveTest, WritesThroughASymbolicLink) {
    const std::string real = dir.file("real.onto");
    const std::string link = dir.file("link.onto");
    test::writeBytes(real, {1});
    std::filesystem::create_symlink(real, link);
    // The link stays a link, and the file it names receives the 32 bytes.
    ASSERT_EQ(writeOntoFile(link, locked), SaveOutcome::Saved);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(test::readBytes(real).size(), 32u);
}

TEST_F(AtomicSaveTest, DanglingLinksAreFollowedToTheFileTheyName) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;  // link name -> what it holds
        const char* created;
    };
    const Case cases[] = {
        {"relative", {{"dl.onto", "nowhere.onto"}}, "nowhere.onto"},
        {"absolute", {{"dl.onto", "@/abs.onto"}}, "abs.onto"},
        {"into a folder", {{"dl.onto", "sub/deep.onto"}}, "sub/deep.onto"},
        {"chain", {{"dl.onto", "mid.onto"}, {"mid.onto", "end.onto"}}, "end.onto"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case keeps the entry counts apart.
        test::ScratchDir scratch;
        std::filesystem::create_directory(scratch.path / "sub");
        for (const auto& [link, held] : c.links) {
            // A held name starting with @ is made absolute inside the scratch folder; substr(2)
            // drops the @ and the slash.
            const std::string target = held[0] == '@' ? scratch.file(held.substr(2)) : held;
            std::filesystem::create_symlink(target, scratch.path / link);
        }
        ASSERT_EQ(writeOntoFile(scratch.file("dl.onto"), locked), SaveOutcome::Saved);
        for (const auto& link : c.links) EXPECT_TRUE(std::filesystem::is_symlink(scratch.path / link.first));
        EXPECT_EQ(test::readBytes(scratch.file(c.created)), test::v2Fraction("432", "1", 48000));
        // The links, sub/ and the new file where it lies: no temporary is left behind.
        const bool createdAtTop = std::string(c.created).find('/') == std::string::npos;
        EXPECT_EQ(scratch.entryCount(), c.links.size() + 1 + (createdAtTop ? 1 : 0));
    }
}

TEST_F(AtomicSaveTest, LinkLoopIsRefusedAndNothingIsWritten) {
    std::filesystem::create_symlink("b.onto", dir.path / "a.onto");
    std::filesystem::create_symlink("a.onto", dir.path / "b.onto");
    std::filesystem::create_symlink("self.onto", dir.path / "self.onto");
    for (const char* name : {"a.onto", "self.onto"}) {
        SCOPED_TRACE(name);
        const SaveOutcome saved = writeOntoFile(dir.file(name), locked);
        // Both a two-link cycle and a link to itself give LinkLoop, whose message is the one the
        // CLI prints.
        EXPECT_EQ(saved, SaveOutcome::LinkLoop);
        EXPECT_STREQ(saveFailureMessage(saved), "Errore salvataggio file .onto: collegamento simbolico circolare.");
    }
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path / "a.onto"));
    // Only the three links remain, so nothing was created.
    EXPECT_EQ(dir.entryCount(), 3u);
}

// What a watch saw, where its plain function pointers can reach it: for each call, whether
// the temporary file existed and whether the cleanup signals were held.
std::vector<std::string> watchEvents;

// SIG_BLOCK with a null set only reads the calling thread's mask. Held means SIGINT, SIGTERM and
// SIGHUP are all blocked. access with F_OK tests whether the path exists.
std::string watchState(const char* path) {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    const bool held = sigismember(&mask, SIGINT) == 1 && sigismember(&mask, SIGTERM) == 1 &&
                      sigismember(&mask, SIGHUP) == 1;
    return std::string(::access(path, F_OK) == 0 ? "exists" : "absent") + (held ? ", held" : ", not held");
}

// Set at creation, so watchGone, which is called without a path, can look at the same temporary
// file.
std::string watchedPath;
void watchCreated(const char* path) {
    watchedPath = path;
    watchEvents.push_back("created: " + watchState(path));
}
void watchGone() { watchEvents.push_back("gone: " + watchState(watchedPath.c_str())); }

TEST_F(AtomicSaveTest, WatchIsToldOfTheTemporaryFileWithTheSignalsHeld) {
    // The watch hooks are plain function pointers, so they record into the globals above.
    const TemporaryFileWatch watch{watchCreated, watchGone};
    const std::string path = dir.file("w.onto");
    for (const bool written : {true, false}) {
        SCOPED_TRACE(written ? "written" : "failed");
        watchEvents.clear();
        test::writeBytes(path, Bytes{1, 2, 3});
        // The callback gets the temporary file's descriptor and reports success. When written is
        // false it writes nothing and reports failure.
        const SaveOutcome outcome = writeFileAtomically(
            path, [written](int fd) { return written && ::write(fd, "new", 3) == 3; }, &watch);
        EXPECT_EQ(outcome, written ? SaveOutcome::Saved : SaveOutcome::Failed);
        // Both calls run with the signals blocked. By the second call the temporary file is
        // already gone, whether the save succeeded or not.
        EXPECT_EQ(watchEvents, (std::vector<std::string>{"created: exists, held", "gone: absent, held"}));
        // The temporary file sits in the target's folder and its name starts with .veltrano-save-.
        EXPECT_EQ(watchedPath.rfind(dir.file(".veltrano-save-"), 0), 0u) << watchedPath;
        EXPECT_EQ(test::readBytes(path), written ? (Bytes{'n', 'e', 'w'}) : (Bytes{1, 2, 3}));
        EXPECT_EQ(watchState(path.c_str()), "exists, not held");  // held no longer
    }
}

TEST_F(AtomicSaveTest, FailedWriteLeavesTheOldFileIntact) {
    // A file-size limit makes the write fail half-way, even for root.
    const std::string path = dir.file("keep.onto");
    const Bytes old(20, 0x55);
    test::writeBytes(path, old);
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process. Ignoring it
    // turns the overrun into a failed write.
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // 10 bytes is less than the 32-byte file, so the write stops part-way.
    small.rlim_cur = 10;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit and the handler are restored right after the save, before any check that could end
    // the test.
    const SaveOutcome outcome = writeOntoFile(path, locked);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(outcome, SaveOutcome::Failed);
    EXPECT_EQ(test::readBytes(path), old);
    // The 20 old bytes stay, and no temporary file is left.
    EXPECT_EQ(dir.entryCount(), 1u);
}

TEST_F(AtomicSaveTest, TargetThatIsAFolderOrInAMissingFolderFails) {
    std::filesystem::create_directory(dir.path / "folder.onto");
    // A folder at the target path is not replaced, and a missing parent folder makes the save fail
    // rather than being created.
    EXPECT_EQ(writeOntoFile(dir.file("folder.onto"), locked), SaveOutcome::Failed);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path / "folder.onto"));
    EXPECT_EQ(writeOntoFile(dir.file("nowhere/x.onto"), locked), SaveOutcome::Failed);
    // Only folder.onto is in the scratch folder afterwards.
    EXPECT_EQ(dir.entryCount(), 1u);
}

TEST_F(AtomicSaveTest, ReadOnlyFileIsNotReplaced) {
    // Root ignores the mode bits, so the check would not hold under it.
    if (::geteuid() == 0) GTEST_SKIP() << "root may write read-only files";
    const std::string path = dir.file("ro.onto");
    test::writeBytes(path, {9, 9});
    ::chmod(path.c_str(), 0444);
    // A read-only target is not replaced, even though the save writes to a temporary file first.
    EXPECT_EQ(writeOntoFile(path, locked), SaveOutcome::Failed);
    EXPECT_EQ(test::readBytes(path), (Bytes{9, 9}));
    EXPECT_EQ(dir.entryCount(), 1u);
}

TEST_F(AtomicSaveTest, ReadOnlyFolderFails) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    const std::string path = dir.file("ro.onto");
    test::writeBytes(path, {9, 9});
    ::chmod(dir.path.c_str(), 0555);
    // No temporary file can be created in a read-only folder, so the save fails; the mode is
    // restored right after.
    EXPECT_EQ(writeOntoFile(path, locked), SaveOutcome::Failed);
    ::chmod(dir.path.c_str(), 0755);
    EXPECT_EQ(test::readBytes(path), (Bytes{9, 9}));
    EXPECT_EQ(dir.entryCount(), 1u);
}

}  // namespace
}  // namespace veltrano
