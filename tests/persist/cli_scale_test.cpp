// SPDX-License-Identifier: GPL-3.0-or-later
// veltrano-cli scale and measure --scale, run as programs: exact key tables in JSON, the MTS
// dump decoded back, the tuning written back and read to the same keys, faulty files.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "onto_test_util.h"
#include "persist/mts_dump.h"
#include "support/run_command.h"

namespace veltrano {
namespace {

// stdout and stderr together; runCliOut below drops stderr so the JSON can be parsed on its own.
CommandResult runCli(const std::string& args) { return runCommand(std::string(VELTRANO_CLI) + " " + args + " 2>&1"); }
// Standard output alone, for the JSON.
CommandResult runCliOut(const std::string& args) { return runCommand(std::string(VELTRANO_CLI) + " " + args + " 2>/dev/null"); }

// A Scala scale: lines starting with ! are comments, and the blank line is the description. Then
// come the count 12 and twelve ratios ending at the 2/1 period.
const char* const kJust12 = "! just12.scl\n!\n\n 12\n!\n 16/15\n 9/8\n 6/5\n 5/4\n 4/3\n 45/32\n 3/2\n 8/5\n 5/3\n 9/5\n 15/8\n 2/1\n";
// A Scala keyboard map: size 12, keys 0 to 127, middle key 60, reference key 69 at 440 Hz and the
// octave at degree 12. Then come degrees 0 to 11 in order.
const char* const kMap440 = "12\n0\n127\n60\n69\n440.0\n12\n0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n";

class CliScaleTest : public ::testing::Test {
protected:
    test::ScratchDir dir;
    std::string write(const std::string& name, const std::string& text) { return dir.writeText(name, text); }
    // Parsing runs with exceptions off, so bad output yields a discarded value instead of
    // throwing; the exit code has already been checked.
    nlohmann::json keysOf(const std::string& args) {
        const CommandResult r = runCliOut("scale --json " + args);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        return nlohmann::json::parse(r.output, nullptr, false);
    }
};

// Key 60 is 1/1 and key 69 is degree 9, 5/3, pinned to 440, so key 60 is 440 × 3/5 = 264. Key 61
// is 264 × 16/15 = 1408/5 and key 67 is 264 × 3/2 = 396. Key 0 is five octaves down, 264/32 =
// 33/4. Key 127, five octaves and degree 7 up, is 264 × 32 × 3/2 = 12672.
TEST_F(CliScaleTest, JustScaleWithAMapIsExactOnEveryKey) {
    const nlohmann::json j = keysOf(write("just12.scl", kJust12) + " --kbm " + write("a.kbm", kMap440));
    EXPECT_EQ(j["notes"], 12);
    EXPECT_EQ(j["period"], "2/1");
    ASSERT_EQ(j["keys"].size(), 128u);
    struct Want {
        int key;
        const char* num;
        const char* den;
        const char* frequency;
    };
    const Want want[] = {{0, "33", "4", "8.25"}, {61, "1408", "5", "281.6"}, {67, "396", "1", "396.0"}, {69, "440", "1", "440.0"},
                         {127, "12672", "1", "12672.0"}};
    for (const Want& w : want) {
        SCOPED_TRACE(w.key);
        const nlohmann::json& k = j["keys"][static_cast<std::size_t>(w.key)];
        EXPECT_EQ(k["key"], w.key);
        EXPECT_EQ(k["num"], w.num);
        EXPECT_EQ(k["den"], w.den);
        EXPECT_EQ(k["frequency"], w.frequency);
    }
    EXPECT_NEAR(j["keys"][60]["cents"].get<double>(), 15.641287, 1e-6);  // 264 Hz against 261.63

    // --reference replaces the map's frequency.
    const nlohmann::json moved = keysOf(dir.file("just12.scl") + " --kbm " + dir.file("a.kbm") + " --reference 432");
    EXPECT_EQ(moved["keys"][69]["num"], "432");
}

TEST_F(CliScaleTest, WithoutAMapKey60IsLa4BelowByNineSemitonesAndUnmappedKeysAreLeftOut) {
    // Without a map, key 60 is equal-tempered middle C, 440 × 2^(−9/12), given only as a long
    // decimal.
    const nlohmann::json j = keysOf(write("just12.scl", kJust12));
    const nlohmann::json& k60 = j["keys"][60];
    EXPECT_EQ(k60["frequency"], "261.6255653005986346778499935233047013645");
    EXPECT_FALSE(k60.contains("num"));  // 440 * 2^(-9/12) is no fraction

    // x marks an unmapped degree, so keys 48 to 84 carry seven of the twelve degrees. Key 48 is an
    // octave below 264, at 132.
    const nlohmann::json white =
        keysOf(dir.file("just12.scl") + " --kbm " + write("w.kbm", "12\n48\n84\n60\n69\n440\n12\n0\nx\n2\nx\n4\n5\nx\n7\nx\n9\nx\n11\n"));
    EXPECT_EQ(white["keys"].size(), 22u);  // seven white keys in each of three octaves, and 84
    EXPECT_EQ(white["keys"][0]["key"], 48);
    EXPECT_EQ(white["keys"][0]["num"], "132");
}

TEST_F(CliScaleTest, MtsDumpDecodesBackWithinAStep) {
    // One built-in scale and one 13-step scale repeating at 3/1. Each key's decoded dump value, a
    // fractional MIDI note, must lie within 0.0031 cents of 69 + 12·log2(hz/440), and the JSON
    // mtsError must equal that same difference in cents.
    for (const std::string scale : {std::string("vallotti"), write("bp.scl", "BP\n13\n27/25\n25/21\n9/7\n7/5\n75/49\n5/3\n9/5\n49/25\n15/7\n7/3\n63/25\n25/9\n3/1\n")}) {
        SCOPED_TRACE(scale);
        const std::string syx = dir.file("out.syx");
        const nlohmann::json j = keysOf(scale + " --syx " + syx);
        const test::Bytes bytes = test::readBytes(syx);
        const auto decoded = decodeMtsBulkDump(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        ASSERT_TRUE(decoded);
        for (const nlohmann::json& k : j["keys"]) {
            const auto key = k["key"].get<std::size_t>();
            const double hz = std::stod(k["frequency"].get<std::string>());
            const double exact = 69.0 + 12.0 * std::log2(hz / 440.0);
            if (exact < 0.0 || exact > 127.99) continue;  // outside the dump's range
            EXPECT_LE(std::fabs((*decoded)[key] - exact) * 100.0, 0.0031) << key;
            EXPECT_NEAR(k["mtsError"].get<double>(), ((*decoded)[key] - exact) * 100.0, 1e-6) << key;
        }
    }
    // The text names the worst rounding.
    const CommandResult text = runCli("scale equabile31 --syx " + dir.file("e31.syx"));
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_NE(text.output.find("(408 byte), errore massimo 0.00"), std::string::npos) << text.output;
}

TEST_F(CliScaleTest, WrittenBackTheTuningGivesTheSameKeys) {
    // Exact scale and map: the same fractions.
    const std::string scl = write("just12.scl", kJust12);
    const std::string kbm = write("a.kbm", kMap440);
    // The scale and map are written out with --scl and --kbm-out and then read back, and exact
    // fractions must give identical key objects.
    const nlohmann::json before = keysOf(scl + " --kbm " + kbm + " --scl " + dir.file("b.scl") + " --kbm-out " + dir.file("b.kbm"));
    EXPECT_EQ(keysOf(dir.file("b.scl") + " --kbm " + dir.file("b.kbm"))["keys"], before["keys"]);

    // A built-in with roots and no map: its cents go out with 40 decimals and the implied map
    // with the reference to 80, so the keys agree to far more than the 35 digits compared.
    for (const char* name : {"vallotti", "equabile19", "mesotonico"}) {
        SCOPED_TRACE(name);
        // Built-ins are written without a map and reread with the map written beside them. The
        // first 35 characters of each frequency, and every key name, must agree.
        const nlohmann::json built = keysOf(std::string(name) + " --scl " + dir.file("c.scl") + " --kbm-out " + dir.file("c.kbm"));
        const nlohmann::json back = keysOf(dir.file("c.scl") + " --kbm " + dir.file("c.kbm"));
        ASSERT_EQ(back["keys"].size(), 128u);
        for (std::size_t k = 0; k < 128; ++k) {
            EXPECT_EQ(back["keys"][k]["frequency"].get<std::string>().substr(0, 35),
                      built["keys"][k]["frequency"].get<std::string>().substr(0, 35))
                << k;
            EXPECT_EQ(back["keys"][k]["name"], built["keys"][k]["name"]) << k;
        }
    }
}

TEST_F(CliScaleTest, FaultyFilesExitOneWithTheLine) {
    struct Case {
        std::string args;
        std::string message;
    };
    // The fourth line of bad.scl holds −3/2, and short.scl declares 5 notes but lists 4. The third
    // line of bad.kbm, the last key, is 200. x.kbm has map size 2 with entries 0 and x, and key 69
    // lands on entry (69 − 60) mod 2 = 1, the x.
    const Case cases[] = {
        {write("bad.scl", "x\n3\n3/2\n-3/2\n"), "bad.scl: Riga 4: rapporto non positivo: -3/2\n"},
        {write("short.scl", "x\n5\n16/15\n9/8\n6/5\n5/4\n"), "short.scl: Mancano 1 note: il file ne dichiara 5\n"},
        {write("ok.scl", kJust12) + " --kbm " + write("bad.kbm", "12\n0\n200\n"),
         "bad.kbm: Riga 3: ultimo tasto non valido: \"200\" (da 0 a 127)\n"},
        {dir.file("ok.scl") + " --kbm " + write("x.kbm", "2\n0\n127\n60\n69\n440\n12\n0\nx\n"),
         "x.kbm: Il tasto di riferimento 69 non è mappato\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const CommandResult r = runCli("scale " + c.args);
        EXPECT_EQ(r.exitCode, 1);
        // Only the tail of the output is compared, because more text may come before the message.
        // std::min keeps the start position valid when the output is shorter than the message.
        EXPECT_EQ(r.output.substr(r.output.size() - std::min(r.output.size(), c.message.size())), c.message);
    }
    // An unknown built-in name also exits 1.
    EXPECT_EQ(runCli("scale nessuna-scala").exitCode, 1);
}

TEST_F(CliScaleTest, MeasureNamesTheNearestDegree) {
    const std::string wav = dir.file("t.wav");
    // A just fifth over equal-tempered middle C, 261.63 × 3/2, raised by 0.272 cents. With no map,
    // degree 0 of just12 sits on that C, so measure reports degree 7 (3/2) at +0.27.
    ASSERT_EQ(runCli("render '440 * 2^(-9/12) * 3/2 * 2^(0.272/1200)' --seconds 2 --format float --out " + wav).exitCode, 0);
    const CommandResult r = runCli("measure " + wav + " --scale " + write("just12.scl", kJust12));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("Grado (just12.scl): grado 7 (3/2) +0.27"), std::string::npos) << r.output;
    // The JSON comes from stdout alone. With the built-in naturale the same tone is degree 7,
    // named Sol, at 0.272 cents to within 1e-4.
    const nlohmann::json j = nlohmann::json::parse(runCliOut("measure --json " + wav + " --scale naturale").output, nullptr, false);
    EXPECT_EQ(j["degree"], 7);
    EXPECT_EQ(j["degreeName"], "Sol");
    EXPECT_NEAR(j["degreeCents"].get<double>(), 0.272, 1e-4);
}

}  // namespace
}  // namespace veltrano
