// SPDX-License-Identifier: GPL-3.0-or-later
// veltrano-cli inspect and save, run as a program: exit codes, texts and file bytes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "onto_test_util.h"
#include "support/run_command.h"

namespace veltrano {
namespace {

// stdout and stderr together.
CommandResult runCli(const std::string& args) { return runCommand(std::string(VELTRANO_CLI) + " " + args + " 2>&1"); }

// Each test gets its own ScratchDir, and the entry counts below expect it to start empty.
class CliOntoTest : public ::testing::Test {
protected:
    test::ScratchDir dir;
};

// '864 / 2' is saved at the default rate 48000, and the command prints the path it wrote.
TEST_F(CliOntoTest, SaveWritesTheDirectLock) {
    const std::string path = dir.file("a.onto");
    const CommandResult r = runCli("save '864 / 2' --out " + path);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, "File .onto salvato: " + path + "\n");
    // The direct lock reduces the fraction, as the button does.
    EXPECT_EQ(test::readBytes(path), test::v2Fraction("432", "1", 48000));

    // A second save to the same path replaces the first. Inspect then shows the --rate value and
    // the product with π to many digits, of which a long prefix is checked.
    ASSERT_EQ(runCli("save 'Pi * 100' --rate 44100 --out " + path).exitCode, 0);
    const CommandResult info = runCli("inspect --json " + path);
    EXPECT_NE(info.output.find("\"sampleRate\":44100"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("\"frequency\":\"314.15926535897932384626433832795028841971693993751058209749445923078164062862"),
              std::string::npos)
        << info.output;
}

// A formula that does not parse exits 1, prints the user message and an [ERRORE tag, and leaves
// the folder empty.
TEST_F(CliOntoTest, SaveRefusesAFaultyFormulaAndWritesNothing) {
    const CommandResult r = runCli("save '432 +* (' --out " + dir.file("x.onto"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("Errore nella formula: controlla la sintassi."), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("[ERRORE"), std::string::npos);
    EXPECT_EQ(dir.entryCount(), 0u);
}

TEST_F(CliOntoTest, SaveRejectsARateOutsideTheSetting) {
    // Zero, a rate above 384000 and non-numbers are option errors with exit 2, kept apart from the
    // exit 1 of formula and file failures; the --rate=value spelling is used here.
    for (const char* rate : {"0", "384001", "nan", "inf", "-inf"}) {
        SCOPED_TRACE(rate);
        EXPECT_EQ(runCli(std::string("save 432 --rate=") + rate + " --out " + dir.file("x.onto")).exitCode, 2);
    }
    EXPECT_EQ(dir.entryCount(), 0u);
}

TEST_F(CliOntoTest, InspectPrintsWhatTheFileHolds) {
    struct Case {
        const char* name;
        test::Bytes bytes;
        std::string json;
    };
    // The JSON is one compact line. A zero denominator keeps den "0", but the frequency is the
    // numerator. Version 1 stores decimal texts with a scale, so "1.5" and "2" at scale 2 become
    // 150/200 = 0.75, and its rate 0 reads as 48000.
    const Case cases[] = {
        {"fraction", test::v2Fraction("864", "2", 48000),
         R"({"version":2,"mode":1,"sampleRate":48000,"num":"864","den":"2","frequency":"432.0"})"},
        {"zero denominator", test::v2Fraction("5", "0", 8000),
         R"({"version":2,"mode":1,"sampleRate":8000,"num":"5","den":"0","frequency":"5.0"})"},
        {"trace", test::v2Trace({0.5f, 0.25f, 0.0f}, 44100), R"({"version":2,"mode":2,"sampleRate":44100,"samples":3})"},
        {"version 1", test::OntoBuilder().text("VT_ONTO1").i32(1).i32(0).lengthText("1.5").lengthText("2").i32(2).b,
         R"({"version":1,"mode":1,"sampleRate":48000,"scale":2,"num":"150","den":"200","frequency":"0.75"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("in.onto");
        test::writeBytes(path, c.bytes);
        const CommandResult json = runCli("inspect --json " + path);
        EXPECT_EQ(json.exitCode, 0);
        EXPECT_EQ(json.output, c.json + "\n");
        // Only the Versione: label is checked in the plain text form.
        const CommandResult text = runCli("inspect " + path);
        EXPECT_EQ(text.exitCode, 0);
        EXPECT_NE(text.output.find("Versione:"), std::string::npos) << text.output;
    }
}

// A stored tone above half the file's own rate is said on standard error, a zero
// denominator read as 1 (N : 0 = N); standard output keeps only the JSON.
TEST_F(CliOntoTest, InspectSaysWhatAToneAboveHalfTheRateSoundsLike) {
    struct Case {
        const char* num;
        const char* den;
        std::uint64_t rate;
        const char* warning;
    };
    // The tone heard is the distance to the nearest multiple of the rate: 48000 − 30000 = 18000,
    // and 9000 (denominator 0 read as 1) against 8000 gives 1000. Exactly half the rate, 24000,
    // gives no warning, so only tones strictly above half are flagged.
    const Case cases[] = {
        {"30000", "1", 48000, "Attenzione: 30000 Hz supera metà del campionamento (24000 Hz): si sente 18000 Hz.\n"},
        {"9000", "0", 8000, "Attenzione: 9000 Hz supera metà del campionamento (4000 Hz): si sente 1000 Hz.\n"},
        {"24000", "1", 48000, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.num) + "/" + c.den);
        const std::string path = dir.file("in.onto");
        test::writeBytes(path, test::v2Fraction(c.num, c.den, c.rate));
        // Standard error alone.
        const CommandResult r = runCommand(std::string(VELTRANO_CLI) + " inspect --json " + path + " 2>&1 >/dev/null");
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.output, c.warning);
    }
}

TEST_F(CliOntoTest, SaveKeepsEveryFractionTheEngineAllows) {
    const std::string path = dir.file("x.onto");
    // (10^1000)^20 is 10^20000, a 1 and 20000 zeros, which is stored and read back whole.
    const CommandResult r = runCli("save '(10^1000)^20' --out " + path);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const CommandResult info = runCli("inspect --json " + path);
    EXPECT_EQ(info.exitCode, 0);
    EXPECT_NE(info.output.find("\"num\":\"1" + std::string(20000, '0') + "\""), std::string::npos);
    // The engine's own bound: 10^29999 has 30000 digits.
    EXPECT_EQ(runCli("save '(10^1000)^29 * 10^999' --out " + path).exitCode, 0);
    EXPECT_EQ(runCli("inspect " + path).exitCode, 0);
}

TEST_F(CliOntoTest, SaveFollowsADanglingLinkAndRefusesALoop) {
    const std::string link = dir.file("dl.onto");
    // The link names a file that does not exist. Save creates that file and keeps the link as a
    // link.
    std::filesystem::create_symlink("nowhere.onto", link);
    const CommandResult r = runCli("save 1 --out " + link);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(test::readBytes(dir.file("nowhere.onto")), test::v2Fraction("1", "1", 48000));

    // loop.onto points at itself, so resolving it never ends. The save exits 1 and leaves the link
    // as it was.
    std::filesystem::create_symlink("loop.onto", dir.path / "loop.onto");
    const CommandResult loop = runCli("save 1 --out " + dir.file("loop.onto"));
    EXPECT_EQ(loop.exitCode, 1);
    EXPECT_EQ(loop.output, "Errore salvataggio file .onto: collegamento simbolico circolare.\n");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path / "loop.onto"));
}

TEST_F(CliOntoTest, InspectRefusesABadFile) {
    // A wrong magic, a missing file, a FIFO and a 64 GiB file (64 << 30 bytes) all give the same
    // one-line message and exit 1.
    test::writeBytes(dir.file("bad.onto"), test::Bytes{'V', 'T', '_', 'O', 'N', 'T', 'O', '3'});
    // A named pipe would block a plain open; a sparse 64 GiB trace would be read whole.
    ASSERT_EQ(::mkfifo(dir.file("pipe.onto").c_str(), 0600), 0);
    test::writeSparseTrace(dir.file("huge.onto"), 64ULL << 30);
    for (const std::string& args : {"inspect " + dir.file("bad.onto"), "inspect --json " + dir.file("missing.onto"),
                                    "inspect " + dir.file("pipe.onto"), "inspect " + dir.file("huge.onto")}) {
        SCOPED_TRACE(args);
        const CommandResult r = runCli(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.output, "Formato .onto non valido.\n");
    }
}

TEST_F(CliOntoTest, InspectTakesOnlyAVersionTwoRateThePanelCanSet) {
    const std::string path = dir.file("rate.onto");
    // kVersionTwoRates pairs each rate with whether it is accepted. A fraction and a trace are
    // tried at each rate, and a refused rate gives the same message as any damaged file, in text
    // and in JSON.
    for (const test::RateCase& c : test::kVersionTwoRates) {
        SCOPED_TRACE(c.name);
        for (const test::Bytes& bytes : {test::v2Fraction("432", "1", c.rate), test::v2Trace({0.5f}, c.rate)}) {
            test::writeBytes(path, bytes);
            const CommandResult text = runCli("inspect " + path);
            const CommandResult json = runCli("inspect --json " + path);
            if (!c.accepted) {
                EXPECT_EQ(text.exitCode, 1);
                EXPECT_EQ(text.output, "Formato .onto non valido.\n");
                EXPECT_EQ(json.exitCode, 1);
                EXPECT_EQ(json.output, "Formato .onto non valido.\n");
                continue;
            }
            const std::string rate = std::to_string(c.rate);
            EXPECT_EQ(text.exitCode, 0);
            // The text form pads the label to a column, so the spaces are part of the match.
            EXPECT_NE(text.output.find("Campionamento:      " + rate + " Hz\n"), std::string::npos) << text.output;
            EXPECT_EQ(json.exitCode, 0);
            EXPECT_NE(json.output.find("\"sampleRate\":" + rate + ","), std::string::npos) << json.output;
        }
    }
}

// ulimit -v counts KiB, here 262144 of them, and the failed allocation must reach the user as exit
// 1 and a single message.
TEST_F(CliOntoTest, InspectOutOfMemoryIsAMessage) {
    // A legal 400 MB trace under a 256 MB address space: the read cannot be allocated.
    test::writeSparseTrace(dir.file("big.onto"), 400ULL << 20);
    const CommandResult r = runCommand("ulimit -v 262144; " + std::string(VELTRANO_CLI) + " inspect " +
                                       dir.file("big.onto") + " 2>&1");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.output, "Memoria insufficiente: il file .onto non entra in memoria.\n");
}

}  // namespace
}  // namespace veltrano
