// SPDX-License-Identifier: GPL-3.0-or-later
// veltrano-cli render and measure, run as a separate program: what lands in the file, the
// loops, the refusals with their exit codes, and the measurement in both output forms with
// the same notes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <thread>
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

std::vector<float> tone(double hz, double amplitude, int rate, std::size_t n) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        v[i] = static_cast<float>(amplitude * std::sin(2.0 * 3.141592653589793 * hz * static_cast<double>(i) / rate + 0.3));
    }
    return v;
}

TEST(CliRender, WritesExactlyTheFramesInEachFormat) {
    struct Case {
        const char* args;
        const char* name;
        int format;
        int rate;
        sf_count_t frames;
    };
    const Case cases[] = {
        {"--seconds 0.5", "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 24000},
        {"--seconds 0.25 --rate 44100 --format wav24", "b.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 11025},
        {"--seconds 0.1 --format float", "c.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 4800},
        {"--seconds 1.00001 --rate 8000 --format flac", "d.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 8000, 8000},
        {"--loop", "loop432.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1000},
    };
    TempDir tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string path = tmp.file(c.name);
        const CommandResult r = runCli("render 432 " + std::string(c.args) + " --out '" + path + "'");
        ASSERT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.output, "File audio esportato: " + path + " (" + std::to_string(c.frames) + " campioni per canale)\n");
        SF_INFO info{};
        const std::vector<float> v = test::readInterleaved<float>(path, info);
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(info.samplerate, c.rate);
        EXPECT_EQ(info.channels, 2);
        EXPECT_EQ(info.frames, c.frames);
    }
}

TEST(CliRender, LoopIsTheShortestExactPeriod) {
    struct Case {
        const char* tone;  // the formula and what goes with it
        sf_count_t frames;
    };
    const Case cases[] = {{"432", 1000}, {"'1000/3'", 144}, {"0", 1}, {"48000", 1}, {"'1/7'", 336000},
                          // 440, 550 and 660 Hz repeat after 1200, 960 and 800 frames: together after 4800.
                          {"440 --accordo '1, 5/4, 3/2' --forma dente", 4800}};
    TempDir tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tone);
        const std::string path = tmp.file("loop.wav");
        ASSERT_EQ(runCli(std::string("render ") + c.tone + " --loop --format float --out '" + path + "'").exitCode, 0);
        SF_INFO info{};
        const std::vector<float> v = test::readInterleaved<float>(path, info);
        ASSERT_EQ(info.frames, c.frames);
        // One more frame of the stream would repeat the first: rendering a second period
        // gives the same values again.
        const std::string twice = tmp.file("twice.wav");
        ASSERT_EQ(runCli(std::string("render ") + c.tone + " --format float --seconds " +
                         std::to_string(2.0 * static_cast<double>(c.frames) / 48000.0) + " --out '" + twice + "'")
                      .exitCode,
                  0);
        SF_INFO twiceInfo{};
        const std::vector<float> w = test::readInterleaved<float>(twice, twiceInfo);
        ASSERT_EQ(w.size(), 2 * v.size());
        EXPECT_TRUE(std::equal(v.begin(), v.end(), w.begin() + static_cast<std::ptrdiff_t>(v.size())));
        // No step where the loop closes: from its last frame to its first the stream moves no
        // more than between any two neighbours inside it.
        float largest = 0.0f;
        for (std::size_t i = 2; i < v.size(); i += 2) largest = std::max(largest, std::fabs(v[i] - v[i - 2]));
        EXPECT_LE(std::fabs(v.front() - v[v.size() - 2]), largest);
    }
}

// 0.05 s (2400 frames) of `render ARGS` at full volume as floats, interleaved; nothing when
// the render failed or wrote another length.
std::vector<float> renderedFrames(const std::string& args, const TempDir& tmp) {
    const std::string path = tmp.file("series.wav");
    const CommandResult r = runCli("render " + args + " --volume 1 --seconds 0.05 --format float --out '" + path + "'");
    EXPECT_EQ(r.exitCode, 0);
    SF_INFO info{};
    std::vector<float> v = test::readInterleaved<float>(path, info);
    EXPECT_EQ(info.frames, 2400);
    return info.frames == 2400 ? v : std::vector<float>();
}

// Both channels, frame by frame, within a few float roundings of the series.
void expectSeries(const std::vector<float>& v, const std::function<long double(std::int64_t)>& expected) {
    for (std::size_t n = 0; 2 * n < v.size(); ++n) {
        const double x = static_cast<double>(expected(static_cast<std::int64_t>(n)));
        ASSERT_NEAR(v[2 * n], x, test::kFloatTolerance) << "frame " << n;
        ASSERT_NEAR(v[2 * n + 1], x, test::kFloatTolerance) << "frame " << n;
    }
}

TEST(CliRender, WaveformsAreTheirExactFourierSums) {
    // 440 + 1/3 Hz at 48 kHz: half the rate falls at harmonic 54.5 of the tone, 27.25 of the
    // octave and 36.3 of the fifth, so each series ends inside a gap between harmonics.
    using test::ExactTone;
    using test::Shape;
    const ExactTone tone{1321, 3};
    const ExactTone octave{1321, 3, 2, 1};
    const ExactTone fifth{1321, 3, 3, 2};
    struct Case {
        const char* forma;
        Shape shape;
        const char* partials;
        double fundamental, octave, fifth;
    };
    const Case cases[] = {
        {"sinusoide", Shape::Sine, "", 1.0, 0.0, 0.0},
        {"quadra", Shape::Square, "", 1.0, 0.0, 0.0},
        {"dente", Shape::Sawtooth, "", 1.0, 0.0, 0.0},
        {"triangolo", Shape::Triangle, "", 1.0, 0.0, 0.0},
        // The sliders weight the whole waveform at 2 and 1.5 times the tone, over their sum.
        {"quadra", Shape::Square, " --ottava 0.5 --quinta 0.25", 1.0, 0.5, 0.25},
        {"dente", Shape::Sawtooth, " --fondamentale 0.5 --quinta 1", 0.5, 0.0, 1.0},
    };
    TempDir tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.forma) + c.partials);
        const std::vector<float> v = renderedFrames(std::string("'440 + 1/3' --forma ") + c.forma + c.partials, tmp);
        const double normaliser = std::max(c.fundamental + c.octave + c.fifth, 1.0);
        expectSeries(v, [&](std::int64_t n) {
            return (c.fundamental * test::seriesAt(c.shape, tone, 48000, n) +
                    c.octave * test::seriesAt(c.shape, octave, 48000, n) +
                    c.fifth * test::seriesAt(c.shape, fifth, 48000, n)) /
                   normaliser;
        });
    }
}

TEST(CliRender, ChordVoicesAreTheirExactSeriesAtTheirWeights) {
    // 440 + 1/3 Hz times 1, 5/4 and 3/2 (at half weight), each voice a band-limited square:
    // half the rate falls at harmonics 54.5, 43.6 and 36.3 of the three voices.
    const test::ExactTone voices[] = {{1321, 3}, {1321, 3, 5, 4}, {1321, 3, 3, 2}};
    const long double weights[] = {1.0L, 1.0L, 0.5L};
    TempDir tmp;
    const std::vector<float> v = renderedFrames("'440 + 1/3' --accordo '1, 5/4, 3/2@0.5' --forma quadra", tmp);
    expectSeries(v, [&](std::int64_t n) {
        long double sum = 0.0L;
        for (std::size_t i = 0; i < 3; ++i) sum += weights[i] * test::seriesAt(test::Shape::Square, voices[i], 48000, n);
        return sum / 2.5L;
    });
}

TEST(CliRender, SweepsFollowTheirClosedForms) {
    // 440 to 3520 Hz over 2400 frames at 48 kHz: three octaves in 50 ms.
    const long double pi = 3.14159265358979323846264338327950288L;
    const long double f0 = 440.0L;
    const long double f1 = 3520.0L;
    const std::int64_t frames = 2400;
    const long double l = std::log(f1 / f0);
    TempDir tmp;
    // Linear: f0 n / R + (f1 - f0) n^2 / (2 N R) cycles, whole numbers here, reduced exactly.
    expectSeries(renderedFrames("--sweep 440:3520", tmp), [&](std::int64_t n) {
        const std::int64_t m = 2 * frames * 48000;
        const std::int64_t turns = (2 * frames * 440 * n + (3520 - 440) * n * n) % m;
        return std::sin(2.0L * pi * static_cast<long double>(turns) / static_cast<long double>(m));
    });
    // Logarithmic: f0 N / (R L) (exp(L n / N) - 1) cycles, L = ln(f1 / f0).
    expectSeries(renderedFrames("--sweep 440:3520 --log", tmp), [&](std::int64_t n) {
        const long double cycles = f0 * frames / (48000.0L * l) * std::expm1(l * n / frames);
        return std::sin(2.0L * pi * (cycles - std::floor(cycles)));
    });
}

TEST(CliRender, RefusalsSayWhyAndWriteNothing) {
    struct Case {
        const char* args;
        int exitCode;
        const char* start;  // how the text on standard error begins
    };
    const Case cases[] = {
        {"'2 +' --seconds 1", 1, "Errore nella formula: controlla la sintassi. Errore Sintattico: Token imprevisto ''\n"},
        {"432 --loop --binaurale 3", 1, "Anello impossibile: lo scarto binaurale di 3.00 Hz si somma in virgola mobile"},
        {"432 --loop --phi 0.5", 1, "Anello impossibile: la parziale \"Phi Aurea\" suona a φ volte la frequenza"},
        {"432 --loop --accordo '1, 5/4, Phi'", 1,
         "Anello impossibile: la voce 3 dell'accordo (Phi) ha un rapporto irrazionale con il tono"},
        {"432 --seconds 1 --accordo '1, 2 +'", 1,
         "Accordo, voce 2: Errore nella formula: controlla la sintassi. Errore Sintattico: Token imprevisto ''\n"},
        {"432 --seconds 1 --accordo '1, 3/2@1.5'", 1, "Accordo, voce 2: il peso va da 0 a 1: \"1.5\".\n"},
        {"432 --seconds 1 --accordo '1, 0'", 1, "Accordo, voce 2: il rapporto 0 non è sopra zero.\n"},
        {"--sweep 0:440 --log --seconds 1", 1, "--log vuole due frequenze sopra zero"},
        {"'432 * Phi / rad2' --loop", 1, "Anello rifiutato: il periodo esatto del flusso dura 37712361663282534634711"},
        {"1/100000 --loop", 1, "Anello rifiutato: il periodo esatto del flusso dura 4800000000 campioni (100000.0 s), "
                               "oltre il limite di 10 minuti."},
        {"432", 2, "Indica la durata con --seconds oppure --loop.\n"},
        {"432 --seconds 1 --loop", 2, "Errore: --seconds non va insieme a --loop."},
        {"432 --seconds 1 --format ogg", 2, ""},
        {"432 --seconds -1", 2, ""},
        {"432 --seconds 1 --rate 0", 2, ""},
    };
    TempDir tmp;
    const std::string path = tmp.file("never.wav");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const CommandResult r = runCli("render " + std::string(c.args) + " --out '" + path + "'", true);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.output.rfind(c.start, 0), 0u) << r.output.substr(0, 300);
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_TRUE(std::filesystem::is_empty(tmp.path)) << "a temporary file was left behind";
    }
}

// NaN passes a range check (every comparison with it is false), an unchecked option takes
// the infinities, and a text too large for a float is read as infinite: a file of NaN, of
// silence or a "Durata nulla" came out. Every number option of render refuses them all as a
// usage error, writing nothing.
TEST(CliRender, NumbersThatAreNotFiniteAreUsageErrors) {
    struct Case {
        std::string option;
        std::string value;
        std::string error;  // the first line on standard error
    };
    std::vector<Case> cases;
    for (const char* option : {"--seconds", "--fade", "--volume", "--fondamentale", "--ottava", "--quinta", "--phi",
                               "--binaurale"}) {
        for (const char* value : {"nan", "-nan", "NaN", "inf", "-inf", "infinity"}) {
            cases.push_back({option, value, std::string("Errore: ") + option + ": " + value + " non è un numero finito."});
        }
    }
    cases.push_back({"--binaurale", "1e39", "Errore: --binaurale: 1e39 è fuori scala."});
    cases.push_back({"--volume", "-1e39", "Errore: --volume: -1e39 è fuori scala."});
    cases.push_back({"--seconds", "1e400", "Errore: --seconds: 1e400 è fuori scala."});
    cases.push_back({"--fade", "1e5000", "Errore: --fade: 1e5000 è fuori scala."});
    // The rate is an integer: its own conversion refuses them.
    for (const char* value : {"nan", "inf", "-inf"}) {
        cases.push_back({"--rate", value, std::string("Errore: --rate: ") + value + " è fuori dall'intervallo 1..384000."});
    }
    TempDir tmp;
    const std::string path = tmp.file("never.wav");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option + "=" + c.value);
        const std::string length = c.option == "--seconds" ? "" : " --seconds 1";
        const CommandResult r = runCli("render 432" + length + " " + c.option + "=" + c.value + " --out '" + path + "'", true);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.output.substr(0, r.output.find('\n')), c.error);
        EXPECT_TRUE(std::filesystem::is_empty(tmp.path));
    }
}

// Past 4 GiB a WAV's 32-bit RIFF sizes wrap and readers see a few percent of the audio, so
// the file is RF64 there. Only a file that large shows libsndfile writing and reading it
// whole, so one is written for real: float (8 bytes a frame, the fewest frames for the
// bytes), 11185 s at 48000 Hz, 4295040000 bytes of audio, just past 2^32. It takes that
// much free disk and about a minute, and is skipped without the room. The choice of
// container is tested without the disk in audio_render_test, and small files staying plain
// WAV in WritesExactlyTheFramesInEachFormat (a WAV that libsndfile turned back from RF64
// would read as WAVEX).
TEST(CliRender, PastFourGibIsRf64AndReadsBackWhole) {
#if defined(__SANITIZE_ADDRESS__)
    // Left to the Release run: it only streams through code the smaller render tests already
    // cover under the sanitizer, at several times the minutes.
    GTEST_SKIP() << "4 GiB render: left to the Release build";
#endif
    constexpr sf_count_t kFrames = 11185LL * 48000;
    constexpr std::uintmax_t kBytes = static_cast<std::uintmax_t>(kFrames) * 8;
    TempDir tmp;
    const std::uintmax_t room = std::filesystem::space(tmp.path).available;
    if (room < kBytes + (1ULL << 30)) {
        GTEST_SKIP() << "a file of " << kBytes << " bytes and 1 GiB to spare do not fit the " << room
                     << " bytes free in " << tmp.path;
    }
    const std::string path = tmp.file("long.wav");
    const CommandResult r = runCli("render 432 --seconds 11185 --format float --out '" + path + "'");
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, "File audio esportato: " + path + " (536880000 campioni per canale)\n");
    EXPECT_GT(std::filesystem::file_size(path), kBytes);
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.format, SF_FORMAT_RF64 | SF_FORMAT_FLOAT);
    EXPECT_EQ(info.frames, kFrames);
    // 432 Hz at 48000 repeats exactly every 1000 frames: every frame read, up to the last one
    // past 4 GiB, equals its place in the first period.
    constexpr sf_count_t kPeriod = 1000;
    std::vector<float> period;
    std::vector<float> chunk(2 * 65536);
    sf_count_t read = 0;
    sf_count_t n = 0;
    sf_count_t firstWrong = -1;
    while ((n = sf_readf_float(f, chunk.data(), 65536)) > 0) {
        if (period.empty()) period.assign(chunk.begin(), chunk.begin() + 2 * kPeriod);
        for (sf_count_t k = 0; k < 2 * n && firstWrong < 0; ++k) {
            const auto inPeriod = static_cast<std::size_t>((2 * read + k) % (2 * kPeriod));
            if (chunk[static_cast<std::size_t>(k)] != period[inPeriod]) firstWrong = read + k / 2;
        }
        read += n;
    }
    sf_close(f);
    EXPECT_EQ(read, kFrames);
    EXPECT_EQ(firstWrong, -1) << "the first frame unlike its place in the period";
}

// veltrano-cli started with `args` as a child process, its output and errors thrown away.
pid_t startCli(const std::vector<std::string>& args) {
    std::vector<std::string> words = {VELTRANO_CLI_PATH};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A test runner started in the background may pass SIGINT on ignored; the program
        // must meet the signals as a terminal would send them.
        for (const int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

bool holdsTemporaryFile(const std::string& dir) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().filename().string().rfind(".veltrano-save-", 0) == 0) return true;
    }
    return false;
}

// Waits for `pid` for at most a minute; a child still running then is killed and reported.
bool waitForExit(pid_t pid, int& status) {
    for (int i = 0; i < 6000; ++i) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return false;
}

TEST(CliRender, InterruptedRenderLeavesNothingAndDiesByItsSignal) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(::strsignal(sig));
        TempDir tmp;
        // Over five hours of audio: still writing whenever the signal comes.
        const pid_t pid = startCli({"render", "432", "--seconds", "20000", "--out", tmp.file("x.wav")});
        ASSERT_GT(pid, 0);
        bool started = false;
        for (int i = 0; i < 6000 && !started; ++i) {
            started = holdsTemporaryFile(tmp.path);
            if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        int status = 0;
        if (!started) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            FAIL() << "no temporary file appeared";
        }
        ASSERT_EQ(::kill(pid, sig), 0);
        ASSERT_TRUE(waitForExit(pid, status)) << "the render went on after the signal";
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_TRUE(std::filesystem::is_empty(tmp.path)) << "the temporary file or x.wav is left";
    }
}

TEST(CliRender, NoProgressBarWhenStandardErrorIsNotATerminal) {
    TempDir tmp;
    const std::string errors = tmp.file("errors.txt");
    // A few seconds of work: the bar, which waits a second, would have been drawn many times.
    const CommandResult r = runCommand(std::string("'") + VELTRANO_CLI_PATH + "' render 432 --seconds 600 --format flac " +
                                       "--out '" + tmp.file("long.flac") + "' 2>'" + errors + "'");
    ASSERT_EQ(r.exitCode, 0);
    std::ifstream in(errors);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, "");
}

TEST(CliMeasure, TextAndJsonGiveTheSameFigures) {
    struct Case {
        const char* name;
        std::vector<float> samples;
        double fine;          // 0 when there is no number
        const char* message;  // the reason, or "" when measured
        std::size_t dropped;  // NaN and infinite samples
    };
    std::vector<float> gaps = tone(440.0, 0.5, 48000, 48000);
    gaps[100] = std::numeric_limits<float>::quiet_NaN();
    gaps[30000] = -std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"tone.wav", tone(440.0, 0.5, 48000, 48000), 440.0, "", 0},
        {"gaps.wav", gaps, 440.0, "", 2},
        {"silence.wav", std::vector<float>(48000, 0.0f), 0.0, "Nessun tono rilevato", 0},
        {"low.wav", tone(8.0, 0.5, 48000, 48000), 0.0, "Tono fuori banda", 0},
    };
    TempDir tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tmp.file(c.name);
        ASSERT_TRUE(test::writeFloats(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1, c.samples));

        const CommandResult json = runCli("measure --json '" + path + "'");
        ASSERT_EQ(json.exitCode, 0);
        const nlohmann::json j = nlohmann::json::parse(json.output);
        ASSERT_EQ(j.size(), 8u);
        EXPECT_EQ(j.at("rate"), 48000);
        EXPECT_EQ(j.at("samples"), 48000);
        EXPECT_EQ(j.at("dropped"), c.dropped);
        EXPECT_TRUE(j.at("estimate").is_number());
        EXPECT_EQ(j.at("message"), c.message);
        EXPECT_EQ(j.at("messages"), *c.message == '\0' ? nlohmann::json::array() : nlohmann::json::array({c.message}));

        const CommandResult text = runCli("measure '" + path + "'");
        ASSERT_EQ(text.exitCode, 0);
        EXPECT_EQ(text.output.rfind("Campioni: 48000 a 48000 Hz\nFrequenza stimata input: ", 0), 0u) << text.output;
        if (c.fine == 0.0) {
            EXPECT_TRUE(j.at("fine").is_null());
            EXPECT_TRUE(j.at("uncertainty").is_null());
            EXPECT_NE(text.output.find(std::string("\nStima fine: ") + c.message + "\n"), std::string::npos) << text.output;
            continue;
        }
        const double fine = j.at("fine").get<double>();
        const double uncertainty = j.at("uncertainty").get<double>();
        EXPECT_NEAR(fine, c.fine, 1e-4);
        EXPECT_GT(uncertainty, 0.0);
        EXPECT_LT(uncertainty, 1e-3);
        // The text shows the same figure, to six decimals at least (a clean tone may print as
        // 439.99999999999).
        const std::size_t shown = text.output.find("\nStima fine: ");
        ASSERT_NE(shown, std::string::npos) << text.output;
        double figure = 0.0;
        std::from_chars(text.output.data() + shown + 13, text.output.data() + text.output.size(), figure);
        EXPECT_NEAR(figure, fine, 1e-6) << text.output;
        EXPECT_NE(text.output.find(" Hz ± "), std::string::npos) << text.output;
        // The note on left-out samples ends the line, and only when there are some.
        EXPECT_EQ(text.output.find("scartat") != std::string::npos, c.dropped > 0) << text.output;
        if (c.dropped > 0) {
            const std::string note = " (" + std::to_string(c.dropped) + " campioni non finiti scartati)\n";
            EXPECT_NE(text.output.find(note), std::string::npos) << text.output;
        }
    }
}

// A file cut at the hour (3600 samples at 1 Hz, 360000 at 100 Hz): the JSON lists each note
// the text prints, in the same order, and `message` stays the one it always held.
// A file of NaN and infinities has no estimate: the text says so and JSON has none.
TEST(CliMeasure, NoFiniteSampleHasNoEstimate) {
    TempDir tmp;
    const std::string path = tmp.file("nan.wav");
    ASSERT_TRUE(test::writeFloats(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1,
                                  std::vector<float>(48000, std::numeric_limits<float>::quiet_NaN())));
    const CommandResult text = runCli("measure '" + path + "'");
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_NE(text.output.find("Frequenza stimata input: nessun campione valido\n"), std::string::npos) << text.output;
    const nlohmann::json j = nlohmann::json::parse(runCli("measure --json '" + path + "'").output);
    EXPECT_TRUE(j.at("estimate").is_null());
    EXPECT_EQ(j.at("dropped"), 48000);
}

TEST(CliMeasure, JsonListsEveryNoteTheTextPrints) {
    const std::string cut = "File audio troncato: raggiunta la durata massima (un'ora, al massimo 172 800 000 campioni).";
    struct Case {
        const char* name;
        int rate;
        std::vector<float> samples;
        std::vector<std::string> notes;
        std::string message;
    };
    const Case cases[] = {
        {"cut-silence.wav", 1, std::vector<float>(3601, 0.0f), {cut, "Nessun tono rilevato"}, "Nessun tono rilevato"},
        {"cut-tone.wav", 100, tone(25.0, 0.5, 100, 360001), {cut}, cut},
        {"tone.wav", 48000, tone(440.0, 0.5, 48000, 48000), {}, ""},
        {"silence.wav", 48000, std::vector<float>(48000, 0.0f), {"Nessun tono rilevato"}, "Nessun tono rilevato"},
    };
    TempDir tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tmp.file(c.name);
        ASSERT_TRUE(test::writeFloats(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, c.rate, 1, c.samples));
        const CommandResult json = runCli("measure --json '" + path + "'");
        ASSERT_EQ(json.exitCode, 0);
        const nlohmann::json j = nlohmann::json::parse(json.output);
        EXPECT_EQ(j.at("messages"), nlohmann::json(c.notes));
        EXPECT_EQ(j.at("message"), c.message);
        EXPECT_EQ(j.at("samples"), std::min<std::size_t>(c.samples.size(), 3600 * static_cast<std::size_t>(c.rate)));

        const CommandResult text = runCli("measure '" + path + "'");
        ASSERT_EQ(text.exitCode, 0);
        std::size_t from = 0;
        for (const std::string& note : c.notes) {
            const std::size_t at = text.output.find(note, from);
            ASSERT_NE(at, std::string::npos) << "\"" << note << "\" not in order in:\n" << text.output;
            from = at + note.size();
        }
    }
}

// The tool's rates are 1..384000 Hz; a file at any other is refused in both forms, also
// where libsndfile will not open it (0).
TEST(CliMeasure, RatesOutsideTheToolsBoundsAreRefused) {
    struct Case {
        std::uint32_t rate;
        bool accepted;
    };
    const Case cases[] = {{0, false}, {1, true}, {384000, true}, {384001, false}, {2147483647, false}};
    TempDir tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        const std::string path = tmp.file("r.wav");
        ASSERT_TRUE(test::writeWav16Bytes(path, c.rate, 1, std::vector<std::int16_t>(1000, 0)));
        for (const char* form : {"", "--json "}) {
            SCOPED_TRACE(form);
            const CommandResult r = runCli(std::string("measure ") + form + "'" + path + "'", true);
            if (!c.accepted) {
                EXPECT_EQ(r.exitCode, 1);
                EXPECT_EQ(r.output, "File audio non accettato: campionamento di " + std::to_string(c.rate) +
                                        " Hz fuori dai limiti (1..384000 Hz).\n");
            } else if (*form == '\0') {
                EXPECT_EQ(r.exitCode, 0);
                EXPECT_EQ(r.output.rfind("Campioni: 1000 a " + std::to_string(c.rate) + " Hz\n", 0), 0u) << r.output;
            } else {
                ASSERT_EQ(r.exitCode, 0);
                const nlohmann::json j = nlohmann::json::parse(r.output);
                EXPECT_EQ(j.at("rate"), c.rate);
                EXPECT_EQ(j.at("samples"), 1000);
            }
        }
    }
}

// Rendered 16-bit files measure to their exact value. A loop, one exact period, repeats its
// rounding error, which is no noise: a warning follows the figure in both outputs.
TEST(CliMeasure, RenderedToneMeasuresToItsExactValue) {
    struct Case {
        const char* render;
        const char* name;
        double hz, tolerance;
        std::size_t samples;
        bool warning;
    };
    const Case cases[] = {
        {"1000/3 --seconds 2 --format flac", "r.flac", 1000.0 / 3.0, 1e-5, 96000, false},
        {"432 --loop", "loop.wav", 432.0, 1e-3, 1000, true},
    };
    TempDir tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.render);
        const std::string path = tmp.file(c.name);
        ASSERT_EQ(runCli(std::string("render ") + c.render + " --out '" + path + "'").exitCode, 0);
        const CommandResult r = runCli("measure --json '" + path + "'");
        ASSERT_EQ(r.exitCode, 0);
        const nlohmann::json j = nlohmann::json::parse(r.output);
        EXPECT_NEAR(j.at("fine").get<double>(), c.hz, c.tolerance);
        EXPECT_EQ(j.at("samples"), c.samples);
        ASSERT_EQ(j.contains("warning"), c.warning) << r.output;
        if (!c.warning) continue;
        EXPECT_EQ(j.at("messages").back(), j.at("warning"));
        const CommandResult text = runCli("measure '" + path + "'");
        EXPECT_NE(text.output.find("\n" + j.at("warning").get<std::string>() + "\n"), std::string::npos) << text.output;
    }
}

// A mono or interleaved stereo trace of tones, each {hz, amplitude, phase}, with white noise.
std::vector<float> tones(const std::vector<std::array<double, 3>>& parts, int rate, std::size_t frames, double noise = 0.0,
                         unsigned seed = 1) {
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<float> v(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        double x = noise > 0.0 ? noise * gauss(rng) : 0.0;
        for (const auto& [hz, amplitude, phase] : parts) {
            x += amplitude * std::sin(2.0 * 3.141592653589793 * hz * static_cast<double>(i) / rate + phase);
        }
        v[i] = static_cast<float>(x);
    }
    return v;
}

std::vector<float> interleave(const std::vector<float>& left, const std::vector<float>& right) {
    std::vector<float> v;
    for (std::size_t i = 0; i < left.size(); ++i) {
        v.push_back(left[i]);
        v.push_back(right[i]);
    }
    return v;
}

// Real material that the fine measurement once got wrong: each file is measured through the
// program, and its figure must lie within three of its uncertainties of the truth, or carry a
// warning where the residual is not white noise.
TEST(CliMeasure, RealMaterialIsMeasuredWithinItsUncertainty) {
    struct Case {
        std::string what;
        std::string name;
        int format;
        int channels;
        std::vector<float> samples;  // interleaved
        double hz;
        bool warningAllowed;    // else the figure must lie within its uncertainty
        int partial;            // the partial measured
        const char* channel;    // the channel reported, or "" for a mono file
    };
    constexpr int kFloatWav = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    // -25 dB: amplitude 0.5 (power 0.125) in noise 10^2.5 times stronger.
    const double quarterHundred = std::sqrt(0.125 * std::pow(10.0, 2.5));
    std::vector<Case> cases = {
        {"60 s at -25 dB", "long.wav", kFloatWav, 1, tones({{440.3, 0.5, 0.1}}, 48000, 60 * 48000, quarterHundred, 3),
         440.3, false, 1, ""},
        {"-25 dB in the first 1.37 s of 60 s", "part.wav", kFloatWav, 1, [&] {
             std::vector<float> v = tones({}, 48000, 60 * 48000, quarterHundred, 8);
             const std::vector<float> start = tones({{440.3, 0.5, 0.1}}, 48000, 65536);
             for (std::size_t i = 0; i < start.size(); ++i) v[i] += start[i];
             return v;
         }(), 440.3, false, 1, ""},
        // The right channel is the noisier: the left's tone stands higher.
        {"opposite polarity", "opposite.wav", kFloatWav, 2,
         interleave(tones({{523.25, 0.4, 0.2}}, 48000, 48000, 0.001, 4), tones({{523.25, -0.4, 0.2}}, 48000, 48000, 0.003, 5)),
         523.25, false, 1, "left"},
        {"a second tone 0.5 Hz away at -6 dB", "pair.wav", kFloatWav, 1,
         tones({{440.0, 0.5, 0.3}, {440.5, 0.25, 1.0}}, 48000, 48000, 0.001, 6), 440.0, true, 1, ""},
        {"the second harmonic stronger", "harmonic.wav", kFloatWav, 1,
         tones({{220.0, 0.2, 0.3}, {440.0, 0.5, 1.0}, {660.0, 0.1, 0.2}}, 48000, 48000, 0.001, 7), 220.0, false, 2, ""},
        {"Vorbis", "lossy.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, tones({{440.0, 0.5, 0.3}}, 48000, 96000), 440.0, true, 1,
         ""},
    };
    for (int phase = 0; phase < 6; ++phase) {
        cases.push_back({"20 Hz, phase " + std::to_string(phase), "edge-low.wav", kFloatWav, 1,
                         tones({{20.0, 0.5, static_cast<double>(phase)}}, 48000, 48000), 20.0, false, 1, ""});
        cases.push_back({"0.45 x rate, phase " + std::to_string(phase), "edge-high.wav", kFloatWav, 1,
                         tones({{21600.0, 0.5, 1.1 * phase}}, 48000, 48000), 21600.0, false, 1, ""});
    }
    TempDir tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = tmp.file(c.name);
        ASSERT_TRUE(test::writeFloats(path, c.format, 48000, c.channels, c.samples));
        const CommandResult r = runCli("measure --json '" + path + "'");
        ASSERT_EQ(r.exitCode, 0);
        const nlohmann::json j = nlohmann::json::parse(r.output);
        ASSERT_TRUE(j.at("fine").is_number()) << r.output;
        const double error = std::fabs(j.at("fine").get<double>() - c.hz);
        const double uncertainty = j.at("uncertainty").get<double>();
        if (!(c.warningAllowed && j.contains("warning"))) {
            EXPECT_LE(error, 3.0 * uncertainty) << r.output;
        }
        EXPECT_EQ(j.value("partial", 1), c.partial);
        if (*c.channel != '\0') {
            EXPECT_EQ(j.value("channel", ""), c.channel) << r.output;
        }
    }
}

TEST(CliMeasure, ReferenceNamesTheNearestNote) {
    struct Case {
        double hz;
        const char* reference;
        const char* note;
        double cents;
        double pitch;
        const char* line;
    };
    const Case cases[] = {
        {443.0, "440", "La4", 11.7638, 440.0, "Nota (La4 = 440 Hz): La4 +11.76 cent\n"},
        {256.87, "864/2", "Do4", 0.0085, 432.0, "Nota (La4 = 432 Hz): Do4 +0.01 cent\n"},
        {110.0, "440 + 2", "La2", -7.8514, 442.0, "Nota (La4 = 442 Hz): La2 -7.85 cent\n"},
    };
    TempDir tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        const std::string path = tmp.file("n.wav");
        ASSERT_TRUE(test::writeFloats(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1, tones({{c.hz, 0.5, 0.2}}, 48000, 48000)));
        const CommandResult json = runCli("measure --json --reference '" + std::string(c.reference) + "' '" + path + "'");
        ASSERT_EQ(json.exitCode, 0);
        const nlohmann::json j = nlohmann::json::parse(json.output);
        EXPECT_EQ(j.at("note"), c.note);
        EXPECT_NEAR(j.at("cents").get<double>(), c.cents, 1e-3);
        EXPECT_EQ(j.at("reference").get<double>(), c.pitch);
        const CommandResult text = runCli("measure --reference '" + std::string(c.reference) + "' '" + path + "'");
        EXPECT_NE(text.output.find(c.line), std::string::npos) << text.output;
    }
    // A reference that divides by zero keeps the engine's value (N : 0 = N) and says so, as a
    // lock does; without the division nothing is said.
    const std::string path = tmp.file("n.wav");
    ASSERT_TRUE(test::writeFloats(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1, tones({{443.0, 0.5, 0.2}}, 48000, 48000)));
    const nlohmann::json divided = nlohmann::json::parse(runCli("measure --json --reference '440/0' '" + path + "'").output);
    EXPECT_EQ(divided.at("reference").get<double>(), 440.0);
    EXPECT_EQ(divided.at("referenceZeroDivTrigger"), true);
    EXPECT_FALSE(nlohmann::json::parse(runCli("measure --json --reference 440 '" + path + "'").output)
                     .contains("referenceZeroDivTrigger"));
    EXPECT_NE(runCli("measure --reference '440/0' '" + path + "'").output.find(
                  "Nota (La4 = 440 Hz, Trigger N:0=N rilevato!): La4 +11.76 cent\n"),
              std::string::npos);
    // Without a tone there is no note, and the keys say so.
    const std::string silence = tmp.file("s.wav");
    ASSERT_TRUE(test::writeFloats(silence, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1, std::vector<float>(48000, 0.0f)));
    const nlohmann::json j = nlohmann::json::parse(runCli("measure --json --reference 440 '" + silence + "'").output);
    EXPECT_TRUE(j.at("note").is_null());
    EXPECT_TRUE(j.at("cents").is_null());
}

// A tone that steps every second, measured in windows of a second and of half a second: each
// row holds one steady tone, and the rows follow the steps.
TEST(CliMeasure, SeriesFollowsAToneThatSteps) {
    const double steps[] = {440.0, 445.5, 460.0};
    std::vector<float> samples;
    for (const double hz : steps) {
        const std::vector<float> part = tones({{hz, 0.5, 0.0}}, 48000, 48000, 0.01, 9);
        samples.insert(samples.end(), part.begin(), part.end());
    }
    TempDir tmp;
    const std::string path = tmp.file("steps.wav");
    ASSERT_TRUE(test::writeFloats(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1, samples));
    for (const double seconds : {1.0, 0.5}) {
        SCOPED_TRACE(seconds);
        const CommandResult r =
            runCli("measure --json --reference 440 --series " + std::to_string(seconds) + " '" + path + "'");
        ASSERT_EQ(r.exitCode, 0);
        const nlohmann::json series = nlohmann::json::parse(r.output).at("series");
        ASSERT_EQ(series.size(), static_cast<std::size_t>(3.0 / seconds));
        for (std::size_t row = 0; row < series.size(); ++row) {
            SCOPED_TRACE(row);
            const nlohmann::json& s = series[row];
            const double hz = steps[static_cast<std::size_t>(static_cast<double>(row) * seconds)];
            EXPECT_DOUBLE_EQ(s.at("start").get<double>(), static_cast<double>(row) * seconds);
            EXPECT_LE(std::fabs(s.at("fine").get<double>() - hz), 3.0 * s.at("uncertainty").get<double>());
            EXPECT_EQ(s.at("note"), hz < 453.0 ? "La4" : "La#4");
            EXPECT_TRUE(s.at("cents").is_number());
        }
    }
    const CommandResult text = runCli("measure --series 1 '" + path + "'");
    ASSERT_EQ(text.exitCode, 0);
    EXPECT_NE(text.output.find("Serie di finestre da 1 s:\n  0.000 s  440.0"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("\n  2.000 s  460.0"), std::string::npos) << text.output;
}

TEST(CliMeasure, ChannelOptionPicksWhatIsMeasured) {
    // A loud 440 Hz on the left under noise, a quieter clean 660 Hz on the right: the right's
    // tone stands higher above its noise.
    const std::vector<float> left = tones({{440.0, 0.5, 0.0}}, 48000, 48000, 0.05, 10);
    const std::vector<float> right = tones({{660.0, 0.2, 0.0}}, 48000, 48000, 0.001, 11);
    TempDir tmp;
    const std::string path = tmp.file("lr.wav");
    ASSERT_TRUE(test::writeFloats(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 2, interleave(left, right)));
    struct Case {
        const char* option;
        const char* channel;
        double hz;
        const char* line;
    };
    const Case cases[] = {
        {"", "right", 660.0, "Canale: destro\n"},
        {"--channel best", "right", 660.0, "Canale: destro\n"},
        {"--channel left", "left", 440.0, "Canale: sinistro\n"},
        {"--channel right", "right", 660.0, "Canale: destro\n"},
        {"--channel mix", "mix", 440.0, "Canale: mix\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        const CommandResult r = runCli("measure --json " + std::string(c.option) + " '" + path + "'");
        ASSERT_EQ(r.exitCode, 0);
        const nlohmann::json j = nlohmann::json::parse(r.output);
        EXPECT_EQ(j.at("channel"), c.channel);
        EXPECT_NEAR(j.at("fine").get<double>(), c.hz, 1e-3);
        EXPECT_NE(runCli("measure " + std::string(c.option) + " '" + path + "'").output.find(c.line), std::string::npos);
    }
    // A mono file has one channel, whichever is asked for, and names none.
    const std::string mono = tmp.file("mono.wav");
    ASSERT_TRUE(test::writeFloats(mono, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1, left));
    for (const char* option : {"", "--channel right", "--channel mix"}) {
        SCOPED_TRACE(option);
        const CommandResult r = runCli("measure --json " + std::string(option) + " '" + mono + "'");
        ASSERT_EQ(r.exitCode, 0);
        const nlohmann::json j = nlohmann::json::parse(r.output);
        EXPECT_FALSE(j.contains("channel"));
        EXPECT_NEAR(j.at("fine").get<double>(), 440.0, 1e-3);
    }
}

TEST(CliMeasure, BadOptionValuesAreUsageErrors) {
    struct Case {
        const char* args;
        const char* error;  // the first line on standard error
    };
    const Case cases[] = {
        {"--series 0", "Errore: --series: 0: ogni finestra deve durare più di zero secondi."},
        {"--series -1", "Errore: --series: -1: ogni finestra deve durare più di zero secondi."},
        {"--series nan", "Errore: --series: nan non è un numero finito."},
        {"--series 1e400", "Errore: --series: 1e400 è fuori scala."},
        {"--series 0.0001", "Errore: --series: una finestra di 1e-04 s a 48000 Hz tiene 5 campioni, ne servono almeno 64."},
        {"--channel up", "Errore: --channel: canale \"up\" sconosciuto: scegli left, right, mix o best."},
        {"--reference '2 +'", "Errore: --reference: Errore nella formula: controlla la sintassi."},
        {"--reference 0", "Errore: --reference: il La4 di riferimento deve essere una frequenza maggiore di zero, non 0."},
        {"--reference '-440'", "Errore: --reference: il La4 di riferimento deve essere una frequenza maggiore di zero"},
        {"--reference '10^(-30)'", "Errore: --reference: il La4 di riferimento è una frequenza troppo piccola: sotto 10^-20 Hz "
                                   "non ha una cifra."},
        {"--reference '10^400'", "Errore: --reference: il La4 di riferimento è una frequenza troppo grande: oltre 10^308 Hz "
                                 "non ha una cifra."},
    };
    TempDir tmp;
    const std::string path = tmp.file("t.wav");
    ASSERT_TRUE(test::writeFloats(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1, tone(440.0, 0.5, 48000, 4800)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const CommandResult r = runCli("measure " + std::string(c.args) + " '" + path + "'", true);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.output.rfind(c.error, 0), 0u) << r.output.substr(0, 300);
    }
}

// The parser's own failures are said in Italian too, with the option and the value at fault.
TEST(CliUsage, ParserFailuresAreInItalian) {
    struct Case {
        const char* args;
        const char* error;  // the first line on standard error
    };
    const Case cases[] = {
        {"measure --series '1 ' x.wav", "Errore: --series: \"1 \" non si legge come numero."},
        {"render 432 --seconds uno --out x.wav", "Errore: --seconds: \"uno\" non si legge come numero."},
        {"render 432 --seconds 1 --rate 1.5 --out x.wav", "Errore: --rate: \"1.5\" non è un numero intero."},
        {"render 432 --seconds 100000 --out x.wav", "Errore: --seconds: 100000 è fuori dall'intervallo 0..86400."},
        {"render 432 --seconds 1 --rate 0 --out x.wav", "Errore: --rate: 0 è fuori dall'intervallo 1..384000."},
        {"render 432 --seconds 1 --format ogg --out x.wav",
         "Errore: --format: \"ogg\" non è tra i valori ammessi: wav16,wav24,float,flac."},
        {"render 432 --seconds 1", "Errore: --out è obbligatorio."},
        {"render 432 --seconds 1 --out", "Errore: --out: manca il valore."},
        {"render 432 --seconds 1 --loop --out x.wav", "Errore: --seconds non va insieme a --loop."},
        {"eval 1 2", "Errore: argomento non previsto: 2"},
        {"", "Errore: manca il comando (eval, inspect, save, radar, render, measure, analyze o response)."},
    };
    TempDir tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const CommandResult r = runCommand("cd '" + tmp.path + "' && '" + VELTRANO_CLI_PATH + "' " + c.args + " 2>&1");
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.output.substr(0, r.output.find('\n')), c.error);
    }
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path));
}

TEST(CliMeasure, UnreadableFilesFailWithTheReason) {
    TempDir tmp;
    std::ofstream(tmp.file("note.txt")) << "non sono un suono\n";
    std::ofstream(tmp.file("empty.wav")).flush();
    for (const char* name : {"note.txt", "empty.wav", "missing.wav"}) {
        for (const char* form : {"", "--json "}) {
            SCOPED_TRACE(std::string(name) + " " + form);
            const CommandResult r = runCli(std::string("measure ") + form + "'" + tmp.file(name) + "'", true);
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.output, "File audio non leggibile: formato sconosciuto, file vuoto o danneggiato.\n");
        }
    }
    EXPECT_EQ(runCli("measure", true).exitCode, 2);
}

TEST(CliMeasure, OnlyARegularFileIsRead) {
    TempDir tmp;
    ASSERT_EQ(::mkfifo(tmp.file("pipe.wav").c_str(), 0600), 0);
    std::filesystem::create_directory(tmp.file("folder.wav"));
    for (const std::string& path : {tmp.file("pipe.wav"), tmp.file("folder.wav")}) {
        for (const char* form : {"", "--json "}) {
            SCOPED_TRACE(path + " " + form);
            // A program that waits on the pipe is killed and fails the exit code below.
            const CommandResult r = runCommand(std::string("timeout -s KILL 60 '") + VELTRANO_CLI_PATH + "' measure " +
                                               form + "'" + path + "' 2>&1");
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.output,
                      "File audio non leggibile: serve un file regolare, non una cartella, una pipe o un dispositivo.\n");
        }
    }
}

}  // namespace
}  // namespace veltrano
