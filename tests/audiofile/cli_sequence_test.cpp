// SPDX-License-Identifier: GPL-3.0-or-later
// veltrano-cli with `.sequenza` files, run as a separate program: render --sequence writes the
// sequence's own length, a faulty sequence writes nothing and names its line, inspect lists
// the lines with their exact frequencies, and the installed examples check and render.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "audiofile/sndfile_util.h"
#include "support/run_command.h"
#include "support/waveform_series.h"

namespace veltrano {
namespace {

using test::TempDir;

// Arguments pass through the shell; `withErrors` folds standard error into the output.
CommandResult runCli(const std::string& args, bool withErrors = false) {
    return runCommand(std::string("'") + VELTRANO_CLI_PATH + "' " + args + (withErrors ? " 2>&1" : " 2>/dev/null"));
}

std::string quotedPath(const std::string& path) { return "'" + path + "'"; }

std::string writeText(const TempDir& dir, const std::string& name, const std::string& text) {
    const std::string path = dir.file(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// The frequency `eval` prints for a formula: the same 80 decimals inspect must show.
std::string evalFrequency(const std::string& formula) {
    const CommandResult r = runCli("eval --json '" + formula + "'");
    return nlohmann::json::parse(r.output)["frequency"].get<std::string>();
}

// A held tone, a glide with its frequency halving, a hold with a binaural offset, and an end
// that is no whole number of frames at 44100 Hz (2.00001 s x 44100 = 88200.441).
const char* const kShortSequence =
    "# breve\n"
    "0:00      1000/3\n"
    "0.5       432          ottava=0.5  ->\n"
    "\n"
    "1.25      216          binaurale=3  rumore=marrone:0.2\n"
    "0:02.00001  fine\n";

TEST(CliSequence, RenderWritesTheSequencesOwnLengthInEachFormat) {
    struct Case {
        const char* args;
        const char* name;
        int format;
        int rate;
        sf_count_t frames;  // floor(end x rate)
    };
    const Case cases[] = {
        {"", "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 96000},
        {"--format float --rate 44100", "b.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 88200},
        {"--format flac --rate 8000 --fade 20", "c.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 8000, 16000},
    };
    TempDir tmp;
    const std::string sequence = writeText(tmp, "breve.sequenza", kShortSequence);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string path = tmp.file(c.name);
        const CommandResult r =
            runCli("render --sequence " + quotedPath(sequence) + " " + c.args + " --out " + quotedPath(path), true);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.output, "File audio esportato: " + path + " (" + std::to_string(c.frames) + " campioni per canale)\n");
        SF_INFO info{};
        const std::vector<float> v = test::readInterleaved<float>(path, info);
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(info.samplerate, c.rate);
        EXPECT_EQ(info.channels, 2);
        ASSERT_EQ(info.frames, c.frames);
        // Sound, within full scale, in both channels; the volume of the output applies.
        const auto peak = std::max_element(v.begin(), v.end(), [](float a, float b) { return std::abs(a) < std::abs(b); });
        EXPECT_GT(std::abs(*peak), 0.05f);
        EXPECT_LE(std::abs(*peak), 1.0f);
    }
}

// The same sequence rendered twice gives the same bytes: its noise is seeded, never drawn
// from the clock. --volume scales it all.
TEST(CliSequence, RenderIsTheSameEveryTimeAndFollowsTheVolume) {
    TempDir tmp;
    const std::string sequence = writeText(tmp, "breve.sequenza", kShortSequence);
    std::vector<std::vector<float>> renders;
    for (const char* volume : {"0.2", "0.2", "0.4"}) {
        const std::string path = tmp.file("r.wav");
        ASSERT_EQ(runCli("render --sequence " + quotedPath(sequence) + " --format float --volume " + volume + " --out " +
                         quotedPath(path))
                      .exitCode,
                  0);
        SF_INFO info{};
        renders.push_back(test::readInterleaved<float>(path, info));
    }
    ASSERT_EQ(renders[0].size(), 2u * 96000u);
    EXPECT_EQ(renders[0], renders[1]);
    for (std::size_t i = 0; i < renders[0].size(); i += 97) {
        ASSERT_NEAR(renders[2][i], 2.0f * renders[0][i], 1e-6f) << "sample " << i;
    }
}

// With --fade the levels of a line that holds pass to the next line's over 5 ms; without it
// the next line's replace them at once. Away from the ends and the hand-over both are equal.
TEST(CliSequence, FadeAlsoCrossfadesTheLinesThatHold) {
    TempDir tmp;
    const std::string sequence = writeText(tmp, "salto.sequenza", "0 432\n1 216 volume=0.2 ottava=0.5\n2 fine\n");
    std::vector<float> plain, faded;
    for (auto* out : {&plain, &faded}) {
        const std::string path = tmp.file("s.wav");
        const std::string fade = out == &faded ? " --fade 10" : "";
        ASSERT_EQ(runCli("render --sequence " + quotedPath(sequence) + " --format float" + fade + " --out " +
                         quotedPath(path))
                      .exitCode,
                  0);
        SF_INFO info{};
        *out = test::readInterleaved<float>(path, info);
        ASSERT_EQ(info.frames, 96000);
    }
    const auto equalBetween = [&](std::size_t from, std::size_t to) {
        return std::equal(plain.begin() + 2 * from, plain.begin() + 2 * to, faded.begin() + 2 * from);
    };
    EXPECT_TRUE(equalBetween(4800, 47000));
    EXPECT_TRUE(equalBetween(49000, 91200));
    EXPECT_FALSE(equalBetween(47000, 49000)) << "no crossfade at the hand-over at 1 s";
}

// A line above half the rate is rendered as it stands, and standard error names the line
// and the frequency heard instead, as a lock's warning does.
TEST(CliSequence, LinesAboveHalfTheRateAreNamedInAWarning) {
    TempDir tmp;
    const std::string sequence = writeText(tmp, "acuta.sequenza", "0 30000\n0.5 432\n1 1000/3 ->\n1.5 60000\n2 fine\n");
    const std::string path = tmp.file("acuta.wav");
    const std::string errors = tmp.file("errori.txt");
    const CommandResult r = runCommand(std::string("'") + VELTRANO_CLI_PATH + "' render --sequence " + quotedPath(sequence) +
                                       " --out " + quotedPath(path) + " 2>" + quotedPath(errors));
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, "File audio esportato: " + path + " (96000 campioni per canale)\n");
    std::ifstream in(errors);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written,
              "Riga 1: Attenzione: 30000 Hz supera metà del campionamento (24000 Hz): si sente 18000 Hz.\n"
              // The glide of line 3 rises to line 4's tone and passes half the rate on the way.
              "Riga 3: Attenzione: 60000 Hz supera metà del campionamento (24000 Hz): si sente 12000 Hz.\n"
              "Riga 4: Attenzione: 60000 Hz supera metà del campionamento (24000 Hz): si sente 12000 Hz.\n");
}

// Partials and the binaural channel fold too: render and inspect say so on standard error,
// naming the line, the part and the frequency heard, at the rate asked for.
TEST(CliSequence, PartialsAndTheRightChannelAboveHalfTheRateAreWarned) {
    TempDir tmp;
    const std::string sequence = writeText(tmp, "parziali.sequenza",
                                           "0 15000 ottava=1 fond=0\n0.25 440 ottava=0 fond=1\n"
                                           "0.5 20000 binaurale=8000\n0.75 fine\n");
    const std::string octave =
        "Riga 1: Attenzione: l'ottava (30000 Hz) supera metà del campionamento (24000 Hz): si sente 18000 Hz.\n";
    const std::string right =
        "Riga 3: Attenzione: il canale destro (28000 Hz) supera metà del campionamento (24000 Hz): si sente 20000 Hz.\n";
    struct Case {
        std::string args;
        std::string errors;
    };
    const Case cases[] = {
        {"render --sequence " + quotedPath(sequence) + " --out " + quotedPath(tmp.file("p.wav")), octave + right},
        {"inspect " + quotedPath(sequence), octave + right},
        {"inspect --json " + quotedPath(sequence), octave + right},
        // At 96 kHz every part is within half the rate.
        {"inspect --rate 96000 " + quotedPath(sequence), ""},
        {"inspect --rate 50000 " + quotedPath(sequence),
         "Riga 1: Attenzione: l'ottava (30000 Hz) supera metà del campionamento (25000 Hz): si sente 20000 Hz.\n"
         "Riga 3: Attenzione: il canale destro (28000 Hz) supera metà del campionamento (25000 Hz): si sente 22000 Hz.\n"},
        {"render 15000 --fondamentale 0 --ottava 1 --seconds 0.1 --out " + quotedPath(tmp.file("f.wav")),
         "Attenzione: l'ottava (30000 Hz) supera metà del campionamento (24000 Hz): si sente 18000 Hz.\n"},
        {"render 20000 --binaurale 8000 --seconds 0.1 --out " + quotedPath(tmp.file("b.wav")),
         "Attenzione: il canale destro (28000 Hz) supera metà del campionamento (24000 Hz): si sente 20000 Hz.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string errors = tmp.file("errori.txt");
        const CommandResult r =
            runCommand(std::string("'") + VELTRANO_CLI_PATH + "' " + c.args + " >/dev/null 2>" + quotedPath(errors));
        ASSERT_EQ(r.exitCode, 0);
        std::ifstream in(errors);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), c.errors);
    }
}

// The output is compared with the sequence as a file: by its name, another spelling of it, a
// symbolic link or a hard link to it, the sequence is refused as the output and stays as it was.
// `text` as a sequence rendered at full volume as floats: both channels, interleaved.
std::vector<float> renderedSequence(const std::string& text, sf_count_t frames) {
    TempDir tmp;
    const std::string source = writeText(tmp, "voci.sequenza", text);
    const std::string path = tmp.file("voci.wav");
    EXPECT_EQ(runCli("render --sequence " + quotedPath(source) + " --volume 1 --format float --out " + quotedPath(path))
                  .exitCode,
              0);
    SF_INFO info{};
    std::vector<float> v = test::readInterleaved<float>(path, info);
    EXPECT_EQ(info.frames, frames);
    return info.frames == frames ? v : std::vector<float>();
}

TEST(CliSequence, FormaAndAccordoPlayEachLineAsItsExactSeries) {
    // 440 + 1/3 Hz: half the rate falls at harmonic 54.5 (27.25 of the octave, 43.6 of the
    // voice at 5/4); each line goes on from the exact phases the one before left.
    using test::seriesAt;
    using test::Shape;
    const test::ExactTone tone{1321, 3};
    const test::ExactTone octave{1321, 3, 2, 1};
    const test::ExactTone third{1321, 3, 5, 4};
    const test::ExactTone fifth{1321, 3, 3, 2};
    struct Case {
        const char* text;
        std::function<long double(std::int64_t)> first, second;  // each line's left channel
    };
    const Case cases[] = {
        {"0    440 + 1/3  forma=triangolo\n"
         "1    440 + 1/3  forma=dente  ottava=0.5\n"
         "2    fine\n",
         [&](std::int64_t n) { return seriesAt(Shape::Triangle, tone, 48000, n); },
         [&](std::int64_t n) {
             return (seriesAt(Shape::Sawtooth, tone, 48000, n) + 0.5L * seriesAt(Shape::Sawtooth, octave, 48000, n)) / 1.5L;
         }},
        {"0    440 + 1/3  accordo=1,5/4,3/2@0.5  forma=quadra\n"
         "1    440 + 1/3  accordo=1,5/4  forma=sinusoide\n"
         "2    fine\n",
         [&](std::int64_t n) {
             return (seriesAt(Shape::Square, tone, 48000, n) + seriesAt(Shape::Square, third, 48000, n) +
                     0.5L * seriesAt(Shape::Square, fifth, 48000, n)) /
                    2.5L;
         },
         [&](std::int64_t n) { return (seriesAt(Shape::Sine, tone, 48000, n) + seriesAt(Shape::Sine, third, 48000, n)) / 2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<float> v = renderedSequence(c.text, 96000);
        ASSERT_FALSE(v.empty());
        for (std::int64_t at = 0; at < 2400; ++at) {
            const std::int64_t later = 48000 + at;
            for (std::int64_t n : {at, later}) {
                const long double expected = n < 48000 ? c.first(n) : c.second(n);
                ASSERT_NEAR(v[static_cast<std::size_t>(2 * n)], static_cast<double>(expected), test::kFloatTolerance)
                    << "frame " << n;
                ASSERT_EQ(v[static_cast<std::size_t>(2 * n)], v[static_cast<std::size_t>(2 * n + 1)]) << "frame " << n;
            }
        }
    }
}

TEST(CliSequence, RenderNeverWritesOverItsSequence) {
    TempDir tmp;
    const std::string text = "0 440\n0.1 fine\n";
    const std::string sequence = writeText(tmp, "x.sequenza", text);
    std::filesystem::create_symlink(sequence, tmp.file("link.wav"));
    std::filesystem::create_hard_link(sequence, tmp.file("hard.wav"));
    const std::string outs[] = {sequence, tmp.path + "/./x.sequenza", tmp.file("link.wav"), tmp.file("hard.wav")};
    for (const std::string& out : outs) {
        SCOPED_TRACE(out);
        const CommandResult r = runCli("render --sequence " + quotedPath(sequence) + " --out " + quotedPath(out), true);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.output, "--out è la sequenza stessa (" + sequence +
                                "): scegli un altro file, la sequenza non si sovrascrive.\n");
        std::ifstream in(sequence, std::ios::binary);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), text);
    }
    // Another file of the same content is not the sequence.
    const std::string copy = writeText(tmp, "copia.wav", text);
    EXPECT_EQ(runCli("render --sequence " + quotedPath(sequence) + " --out " + quotedPath(copy)).exitCode, 0);
}

// A fault names its line and stops render and inspect alike: exit 1, nothing written.
TEST(CliSequence, FaultsNameTheirLineAndWriteNothing) {
    struct Case {
        const char* name;
        const char* text;
        const char* start;  // how the text on standard error begins
    };
    // A million-digit value and a one-line file of 8 MB: each refused by its line's length.
    const std::string longValue = "0 432\n1 432 volume=0." + std::string(1000000, '3') + "\n2 fine\n";
    std::string oneLine = "0 ";
    for (int k = 0; k < (4 << 20); ++k) oneLine += "1+";
    oneLine += "1\n9 fine\n";
    const std::string manyDigits = "0 432 binaurale=0." + std::string(10000, '3') + "\n1 fine\n";
    const Case cases[] = {
        {"formula.sequenza", "# due righe buone\n0 432\n1 432 +* (\n2 fine\n", "Riga 3: "},
        {"cifre.sequenza", manyDigits.c_str(), "Riga 1: binaurale con troppe cifre"},
        {"valore.sequenza", longValue.c_str(), "Riga 2: riga troppo lunga"},
        {"una_riga.sequenza", oneLine.c_str(), "Riga 1: riga troppo lunga"},
        {"opzione.sequenza", "0 432 colore=blu\n1 fine\n", "Riga 1: "},
        {"tempo.sequenza", "0:00 432\n0:00 216\n1 fine\n", "Riga 2: "},
        {"oltre.sequenza", "0 432\n24:00:01 fine\n", "Riga 2: "},
        {"livello.sequenza", "0 432\n\n\n0:10 432 volume=2\n0:20 fine\n", "Riga 4: "},
        {"senza_fine.sequenza", "0 432\n", "La sequenza non ha una riga fine"},
        {"mancante.sequenza", nullptr, "File non trovato: "},
    };
    TempDir sources;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.text != nullptr ? writeText(sources, c.name, c.text) : sources.file(c.name);
        TempDir out;
        const CommandResult rendered =
            runCli("render --sequence " + quotedPath(path) + " --out " + quotedPath(out.file("x.wav")), true);
        EXPECT_EQ(rendered.exitCode, 1);
        EXPECT_EQ(rendered.output.rfind(c.start, 0), 0u) << rendered.output;
        EXPECT_EQ(std::count(rendered.output.begin(), rendered.output.end(), '\n'), 1) << rendered.output;
        EXPECT_TRUE(std::filesystem::is_empty(out.path)) << "a file or a temporary file was written";

        const CommandResult inspected = runCli("inspect " + quotedPath(path), true);
        EXPECT_EQ(inspected.exitCode, 1);
        EXPECT_EQ(inspected.output, rendered.output);
        EXPECT_EQ(runCli("inspect --json " + quotedPath(path)).output, "");
    }
}

// A line that divides by zero plays the engine's value and says so, as the direct lock does.
TEST(CliSequence, DivisionByZeroIsNotedOnStandardError) {
    TempDir tmp;
    const std::string sequence = writeText(tmp, "zero.sequenza", "0 432\n0.5 1/0\n1 fine\n");
    const std::string errors = tmp.file("errori.txt");
    const std::string path = tmp.file("zero.wav");
    const CommandResult rendered = runCommand(std::string("'") + VELTRANO_CLI_PATH + "' render --sequence " +
                                              quotedPath(sequence) + " --out " + quotedPath(path) + " 2>" +
                                              quotedPath(errors));
    EXPECT_EQ(rendered.exitCode, 0);
    std::ifstream in(errors);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, "Riga 2: Trigger N:0=N rilevato!\n");

    const CommandResult inspected = runCli("inspect " + quotedPath(sequence), true);
    EXPECT_EQ(inspected.exitCode, 0);
    EXPECT_EQ(inspected.output.rfind("Riga 2: Trigger N:0=N rilevato!\n", 0), 0u) << inspected.output;
    EXPECT_NE(inspected.output.find("Frequenza: 1.0 Hz"), std::string::npos) << inspected.output;
}

TEST(CliSequence, LengthFormulaAndToneOptionsGoNotWithASequence) {
    struct Case {
        const char* args;
        const char* error;  // all of standard error
    };
    const Case cases[] = {
        {"--sequence S --seconds 1", "--seconds non vale con --sequence: la durata è quella della sequenza.\n"},
        {"--sequence S --loop", "--loop non vale con --sequence: la durata è quella della sequenza.\n"},
        {"432 --sequence S",
         "Con --sequence non si scrive una formula: le formule sono nelle righe della sequenza.\n"},
        {"--sequence S --binaurale 3", "--binaurale non vale con --sequence: ogni riga della sequenza porta i suoi valori.\n"},
        {"--sequence S --forma quadra", "--forma non vale con --sequence: ogni riga della sequenza porta i suoi valori.\n"},
        {"--sequence S --fondamentale 0.5 --phi 1",
         "--fondamentale non vale con --sequence: ogni riga della sequenza porta i suoi valori.\n"},
        {"--seconds 1", "Indica una formula oppure una sequenza con --sequence FILE.\n"},
    };
    TempDir tmp;
    const std::string sequence = writeText(tmp, "breve.sequenza", kShortSequence);
    TempDir out;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        std::string args = c.args;
        const std::size_t s = args.find(" S");
        if (s != std::string::npos) args.replace(s + 1, 1, quotedPath(sequence));
        const CommandResult r = runCli("render " + args + " --out " + quotedPath(out.file("x.wav")), true);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.output, c.error);
        EXPECT_TRUE(std::filesystem::is_empty(out.path));
    }
}

TEST(CliSequence, InspectListsTheLinesWithExactFrequencies) {
    TempDir tmp;
    const std::string path = writeText(tmp, "breve.sequenza", kShortSequence);
    const CommandResult r = runCli("inspect " + quotedPath(path), true);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string third = "333." + std::string(80, '3');
    EXPECT_EQ(r.output,
              "Sequenza:      breve.sequenza\n"
              "Riga 2  0:00  1000/3\n"
              "    Frequenza: " + third + " Hz\n"
              "    Opzioni:   binaurale=0 isocrono=0 fond=1 ottava=0 quinta=0 phi=0 volume=1 rumore=bianco:0\n"
              "Riga 3  0.5  432  ->\n"
              "    Frequenza: 432.0 Hz\n"
              "    Opzioni:   binaurale=0 isocrono=0 fond=1 ottava=0.5 quinta=0 phi=0 volume=1 rumore=bianco:0\n"
              "Riga 5  1.25  216\n"
              "    Frequenza: 216.0 Hz\n"
              "    Opzioni:   binaurale=3 isocrono=0 fond=1 ottava=0.5 quinta=0 phi=0 volume=1 rumore=marrone:0.2\n"
              "Durata totale: 0:02.00001 (2.00001 s)\n");
}

// The frequency of an irrational formula is the engine's, exactly as eval gives it, in the
// text and in the JSON form alike; the JSON lists every line with its fields.
TEST(CliSequence, InspectJsonListsTheSameLines) {
    TempDir tmp;
    const std::string path = writeText(tmp, "aurea.sequenza",
                                       "0:00 432 * Phi / rad2 binaurale=7.83 isocrono=4 ->\n"
                                       "1:00 432 volume=0.25 rumore=rosa:0.15\n"
                                       "1:30 fine\n");
    const std::string golden = evalFrequency("432 * Phi / rad2");
    ASSERT_EQ(golden.rfind("494.2610520344792331264628850133809941272365175878338092036919358045993070469452881", 0), 0u)
        << golden;

    const CommandResult text = runCli("inspect " + quotedPath(path));
    ASSERT_EQ(text.exitCode, 0);
    EXPECT_NE(text.output.find("Riga 1  0:00  432 * Phi / rad2  ->\n    Frequenza: " + golden + " Hz\n"),
              std::string::npos)
        << text.output;

    const CommandResult r = runCli("inspect --json " + quotedPath(path));
    ASSERT_EQ(r.exitCode, 0);
    const nlohmann::json j = nlohmann::json::parse(r.output);
    EXPECT_EQ(j["name"], "aurea.sequenza");
    EXPECT_EQ(j["end"], "90");
    EXPECT_EQ(j["duration"], "1:30");
    ASSERT_EQ(j["lines"].size(), 2u);
    const nlohmann::json& first = j["lines"][0];
    EXPECT_EQ(first["line"], 1);
    EXPECT_EQ(first["time"], "0:00");
    EXPECT_EQ(first["start"], "0");
    EXPECT_EQ(first["formula"], "432 * Phi / rad2");
    EXPECT_EQ(first["frequency"], golden);
    EXPECT_EQ(first["binaural"], "7.83");
    EXPECT_EQ(first["isochronic"], "4");
    EXPECT_EQ(first["volume"], 1.0);
    EXPECT_EQ(first["noise"], "bianco");
    EXPECT_EQ(first["glide"], true);
    const nlohmann::json& second = j["lines"][1];
    EXPECT_EQ(second["line"], 2);
    EXPECT_EQ(second["start"], "60");
    EXPECT_EQ(second["num"], "432");
    EXPECT_EQ(second["den"], "1");
    EXPECT_EQ(second["binaural"], "7.83") << "a value not given is the previous line's";
    EXPECT_EQ(second["volume"], 0.25);
    EXPECT_EQ(second["noise"], "rosa");
    EXPECT_EQ(second["noiseLevel"], 0.15);
    EXPECT_EQ(second["glide"], false);
}

TEST(CliSequence, TotalLengthIsShownAsAClockAndInSeconds) {
    struct Case {
        const char* end;
        const char* total;
    };
    const Case cases[] = {
        {"90", "1:30 (90 s)"},
        {"0:59.25", "0:59.25 (59.25 s)"},
        {"1:00:00", "1:00:00 (3600 s)"},
        {"1:02:03.5", "1:02:03.5 (3723.5 s)"},
        {"24:00:00", "24:00:00 (86400 s)"},
    };
    TempDir tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        const std::string path = writeText(tmp, "t.sequenza", std::string("0 432\n") + c.end + " fine\n");
        const CommandResult r = runCli("inspect " + quotedPath(path), true);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        const std::size_t last = r.output.rfind("Durata totale: ");
        ASSERT_NE(last, std::string::npos) << r.output;
        EXPECT_EQ(r.output.substr(last), std::string("Durata totale: ") + c.total + "\n");
    }
}

// What an install puts in share/veltrano/esempi: each checks, and renders whole.
TEST(CliSequence, InstalledExamplesCheckAndRender) {
    struct Case {
        const char* name;
        const char* total;
        sf_count_t frames;  // at 8000 Hz
    };
    const Case cases[] = {
        {"rilassamento.sequenza", "Durata totale: 30:00 (1800 s)\n", 14400000},
        {"onde.sequenza", "Durata totale: 1:30 (90 s)\n", 720000},
    };
    TempDir tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = std::string(VELTRANO_EXAMPLES_DIR) + "/" + c.name;
        const CommandResult r = runCli("inspect " + quotedPath(path), true);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.output.substr(r.output.rfind("Durata totale: ")), c.total);
        const std::string out = tmp.file("esempio.flac");
        ASSERT_EQ(runCli("render --sequence " + quotedPath(path) + " --rate 8000 --format flac --out " + quotedPath(out))
                      .exitCode,
                  0);
        SF_INFO info{};
        sf_close(sf_open(out.c_str(), SFM_READ, &info));
        EXPECT_EQ(info.frames, c.frames);
    }
}

}  // namespace
}  // namespace veltrano
