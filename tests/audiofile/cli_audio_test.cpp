// SPDX-License-Identifier: GPL-3.0-or-later
// veltrano-cli render and measure, run as a separate program: what lands in the file, the
// loops, the refusals with their exit codes, and the measurement in both output forms.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "audiofile/sndfile_util.h"
#include "support/run_command.h"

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
        const char* formula;
        sf_count_t frames;
    };
    const Case cases[] = {{"432", 1000}, {"1000/3", 144}, {"0", 1}, {"48000", 1}, {"1/7", 336000}};
    TempDir tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        const std::string path = tmp.file("loop.wav");
        ASSERT_EQ(runCli(std::string("render '") + c.formula + "' --loop --format float --out '" + path + "'").exitCode, 0);
        SF_INFO info{};
        const std::vector<float> v = test::readInterleaved<float>(path, info);
        ASSERT_EQ(info.frames, c.frames);
        // One more frame of the stream would repeat the first: rendering a second period
        // gives the same values again.
        const std::string twice = tmp.file("twice.wav");
        ASSERT_EQ(runCli(std::string("render '") + c.formula + "' --format float --seconds " +
                         std::to_string(2.0 * static_cast<double>(c.frames) / 48000.0) + " --out '" + twice + "'")
                      .exitCode,
                  0);
        SF_INFO twiceInfo{};
        const std::vector<float> w = test::readInterleaved<float>(twice, twiceInfo);
        ASSERT_EQ(w.size(), 2 * v.size());
        EXPECT_TRUE(std::equal(v.begin(), v.end(), w.begin() + static_cast<std::ptrdiff_t>(v.size())));
    }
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
        {"'432 * Phi / rad2' --loop", 1, "Anello rifiutato: il periodo esatto del flusso dura 37712361663282534634711"},
        {"1/100000 --loop", 1, "Anello rifiutato: il periodo esatto del flusso dura 4800000000 campioni (100000.0 s), "
                               "oltre il limite di 10 minuti."},
        {"432", 2, "Indica la durata con --seconds oppure --loop.\n"},
        {"432 --seconds 1 --loop", 2, "Errore: --seconds excludes --loop"},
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
        ASSERT_EQ(j.size(), 7u);
        EXPECT_EQ(j.at("rate"), 48000);
        EXPECT_EQ(j.at("samples"), 48000);
        EXPECT_EQ(j.at("dropped"), c.dropped);
        EXPECT_TRUE(j.at("estimate").is_number());
        EXPECT_EQ(j.at("message"), c.message);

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

TEST(CliMeasure, RenderedToneMeasuresToItsExactValue) {
    TempDir tmp;
    const std::string path = tmp.file("r.flac");
    ASSERT_EQ(runCli("render 1000/3 --seconds 2 --format flac --out '" + path + "'").exitCode, 0);
    const CommandResult r = runCli("measure --json '" + path + "'");
    ASSERT_EQ(r.exitCode, 0);
    const nlohmann::json j = nlohmann::json::parse(r.output);
    EXPECT_NEAR(j.at("fine").get<double>(), 1000.0 / 3.0, 1e-5);
    EXPECT_EQ(j.at("samples"), 96000);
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
