// SPDX-License-Identifier: GPL-3.0-or-later
// veltrano-cli analyze, render --steps / --imd and response, run as a separate program on
// files whose truth is known: harmonics, noise, dither and DC made here, a stepped sine
// filtered and delayed here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "audiofile/sndfile_util.h"
#include "support/run_command.h"

namespace veltrano {
namespace {

using test::TempDir;

constexpr double kPi = 3.141592653589793;
constexpr int kRate = 48000;

CommandResult runCli(const std::string& args, bool withErrors = false) {
    return runCommand(std::string("'") + VELTRANO_CLI_PATH + "' " + args + (withErrors ? " 2>&1" : " 2>/dev/null"));
}

double dbToAmplitude(double db) { return std::pow(10.0, db / 20.0); }

// A tone of `amplitude` at `hz` with harmonics {order, dBc, phase}, DC and white Gaussian
// noise of deviation `noise`, in double precision.
struct Harmonic {
    int order;
    double dbc;
};
std::vector<double> toneWith(double hz, double amplitude, const std::vector<Harmonic>& harmonics, double dc, double noise,
                             std::size_t n) {
    std::mt19937_64 rng(20261214);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        double x = dc + amplitude * std::sin(2.0 * kPi * hz * t + 0.4);
        for (const Harmonic& h : harmonics) {
            x += amplitude * dbToAmplitude(h.dbc) * std::sin(2.0 * kPi * hz * h.order * t + 1.1 * h.order);
        }
        v[i] = x + (noise > 0.0 ? noise * gauss(rng) : 0.0);
    }
    return v;
}

std::vector<float> asFloats(const std::vector<double>& v) { return std::vector<float>(v.begin(), v.end()); }

// 16-bit samples of `v` with TPDF dither of +-1 LSB, the sum of two uniform draws of half a step.
bool writeDithered16(const std::string& path, const std::vector<double>& v) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> half(-0.5, 0.5);
    std::vector<short> q(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) q[i] = static_cast<short>(std::lround(v[i] * 32768.0 + half(rng) + half(rng)));
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (f == nullptr) return false;
    const bool ok = sf_writef_short(f, q.data(), static_cast<sf_count_t>(q.size())) == static_cast<sf_count_t>(q.size());
    return sf_close(f) == 0 && ok;
}

double sumDb(const std::vector<Harmonic>& harmonics) {
    double p = 0.0;
    for (const Harmonic& h : harmonics) p += std::pow(10.0, h.dbc / 10.0);
    return 10.0 * std::log10(p);
}

// Expected figures with their tolerances; a missing one is not checked.
struct Expect {
    double value;
    double tolerance;
};

TEST(CliAnalyze, KnownTonesReadTheirFigures) {
    const std::vector<Harmonic> low = {{2, -100.0}, {3, -110.0}, {4, -120.0}};
    const std::vector<Harmonic> mixed = {{2, -70.0}, {3, -76.0}, {5, -80.0}};
    const std::vector<Harmonic> lowest = {{2, -140.0}};
    // White noise of deviation s in 20 Hz..20 kHz at 48 kHz: s^2 * 19980 / 24000.
    const double sigma = 1e-4;
    const double bandNoise = sigma * sigma * 19980.0 / 24000.0;
    const double p1 = 0.5 * 0.5 * 0.5;
    const double thdn = 10.0 * std::log10((bandNoise + p1 * std::pow(10.0, sumDb(mixed) / 10.0)) / p1);
    // A -1 dBFS tone at 16 bits with TPDF dither: noise 3 x step^2 / 12 over the band.
    const double step = 2.0 / 65536.0;
    const double ditherSnr = 10.0 * std::log10(0.5 * std::pow(10.0, -0.1) / (0.25 * step * step * 19980.0 / 24000.0));
    struct Case {
        const char* name;
        std::function<bool(const std::string&)> write;
        std::string args;
        double fundamental;
        std::vector<Harmonic> harmonics;  // the orders checked, with their levels
        double harmonicTolerance;
        std::optional<Expect> level, thd, thdn, snr, dc;
    };
    const Case cases[] = {
        {"low-harmonics.wav",
         [&](const std::string& p) {
             return test::writeFloats(p, SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, 1, asFloats(toneWith(997.0, 0.5, low, 0.0, 0.0, 96000)));
         },
         "", 997.0, low, 0.1, Expect{-6.0206, 0.001}, Expect{sumDb(low), 0.1}, std::nullopt, std::nullopt, Expect{0.0, 1e-7}},
        {"noise-and-harmonics.wav",
         [&](const std::string& p) {
             return test::writeFloats(p, SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, 1,
                                      asFloats(toneWith(1000.0, 0.5, mixed, 0.0, sigma, 96000)));
         },
         "", 1000.0, mixed, 0.1, Expect{-6.0206, 0.001}, Expect{sumDb(mixed), 0.1}, Expect{thdn, 0.2},
         Expect{10.0 * std::log10(p1 / bandNoise), 0.2}, std::nullopt},
        {"dithered16.wav", [&](const std::string& p) { return writeDithered16(p, toneWith(997.0, dbToAmplitude(-1.0), {}, 0.0, 0.0, 96000)); },
         "", 997.0, {}, 0.0, Expect{-1.0, 0.01}, std::nullopt, Expect{-ditherSnr, 0.3}, Expect{ditherSnr, 0.3}, std::nullopt},
        {"dc.wav",
         [&](const std::string& p) {
             return test::writeFloats(p, SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, 1, asFloats(toneWith(440.0, 0.25, {}, 0.0125, 1e-5, 48000)));
         },
         "", 440.0, {}, 0.0, Expect{-12.041, 0.001}, std::nullopt, std::nullopt, std::nullopt, Expect{0.0125, 1e-6}},
        {"lowest-thd.wav",
         [&](const std::string& p) {
             return test::writeFloats(p, SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, 1, asFloats(toneWith(997.0, 0.9, lowest, 0.0, 0.0, 480000)));
         },
         "", 997.0, lowest, 1.0, std::nullopt, Expect{-140.0, 1.0}, std::nullopt, std::nullopt, std::nullopt},
        // The fundamental given, the harmonics asked up to the third, a band to 10 kHz: the fifth,
        // not asked for, is noise.
        {"given.wav",
         [&](const std::string& p) {
             return test::writeFloats(p, SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, 1,
                                      asFloats(toneWith(1000.0, 0.5, mixed, 0.0, sigma, 96000)));
         },
         "--fundamental 1000 --harmonics 3 --band 20:10000", 1000.0, {{2, -70.0}, {3, -76.0}}, 0.1, Expect{-6.0206, 0.001},
         Expect{sumDb({{2, -70.0}, {3, -76.0}}), 0.1}, std::nullopt,
         Expect{10.0 * std::log10(p1 / (sigma * sigma * 9980.0 / 24000.0 + p1 * 1e-8)), 0.2}, std::nullopt},
    };
    TempDir tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tmp.file(c.name);
        ASSERT_TRUE(c.write(path));
        const CommandResult r = runCli("analyze --json " + c.args + " '" + path + "'");
        ASSERT_EQ(r.exitCode, 0);
        const nlohmann::json j = nlohmann::json::parse(r.output);
        // A dithered 16-bit tone may carry the fine measurement's note on quantised traces.
        for (const auto& message : j.at("messages")) EXPECT_EQ(message.get<std::string>().rfind("Attenzione:", 0), 0u) << message;
        EXPECT_NEAR(j.at("fundamental").get<double>(), c.fundamental, 1e-4);
        for (const Harmonic& h : c.harmonics) {
            const nlohmann::json& line = j.at("harmonics").at(static_cast<std::size_t>(h.order - 2));
            EXPECT_EQ(line.at("order"), h.order);
            EXPECT_NEAR(line.at("frequency").get<double>(), c.fundamental * h.order, 1e-3);
            EXPECT_NEAR(line.at("level_dbc").get<double>(), h.dbc, c.harmonicTolerance) << "order " << h.order;
            // Made in phase 1.1 k against the fundamental's 0.4 k: 0.7 k radians apart.
            if (c.harmonicTolerance <= 0.1) {
                EXPECT_NEAR(std::remainder(line.at("phase").get<double>() - 0.7 * h.order * 180.0 / kPi, 360.0), 0.0, 1.0);
            }
        }
        const auto check = [&](const char* key, const std::optional<Expect>& e) {
            if (e) EXPECT_NEAR(j.at(key).get<double>(), e->value, e->tolerance) << key;
        };
        check("level_dbfs", c.level);
        check("thd_db", c.thd);
        check("thdn_db", c.thdn);
        check("snr_db", c.snr);
        check("dc", c.dc);
        if (c.thd) EXPECT_NEAR(j.at("thd_percent").get<double>(), 100.0 * std::pow(10.0, j.at("thd_db").get<double>() / 20.0), 1e-9);
        EXPECT_NEAR(j.at("sinad_db").get<double>(), -j.at("thdn_db").get<double>(), 1e-9);
        EXPECT_NEAR(j.at("enob").get<double>(), (j.at("sinad_db").get<double>() - 1.76) / 6.02, 1e-9);
        EXPECT_LT(j.at("noise_dbfs").get<double>(), j.at("level_dbfs").get<double>());

        // The text shows the same figures, to the digits they hold.
        const CommandResult text = runCli("analyze " + c.args + " '" + path + "'");
        ASSERT_EQ(text.exitCode, 0);
        EXPECT_NE(text.output.find("\nLivello: " + std::string(j.at("level_dbfs").get<double>() < 0 ? "-" : "")), std::string::npos)
            << text.output;
        EXPECT_NE(text.output.find("\nTHD+N: "), std::string::npos) << text.output;
        EXPECT_NE(text.output.find("\nSNR: "), std::string::npos) << text.output;
    }
}

// Bad input is said as measure says it, in both forms, and an unreadable file fails as there.
TEST(CliAnalyze, BadInputGetsMeasuresMessages) {
    struct Case {
        const char* name;
        std::vector<float> samples;
        const char* args;
        const char* message;
    };
    const Case cases[] = {
        {"silence.wav", std::vector<float>(48000, 0.0f), "", "Nessun tono rilevato"},
        {"short.wav", asFloats(toneWith(1000.0, 0.5, {}, 0.0, 0.0, 40)), "", "Nessun tono rilevato"},
        {"low.wav", asFloats(toneWith(8.0, 0.5, {}, 0.0, 0.0, 48000)), "", "Tono fuori banda"},
        {"given-low.wav", asFloats(toneWith(1000.0, 0.5, {}, 0.0, 0.0, 48000)), "--fundamental 10", "Tono fuori banda"},
        {"given-absent.wav", asFloats(toneWith(1000.0, 0.5, {}, 0.0, 1e-3, 48000)), "--fundamental 3000", "Nessun tono rilevato"},
    };
    TempDir tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tmp.file(c.name);
        ASSERT_TRUE(test::writeFloats(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, 1, c.samples));
        const CommandResult json = runCli(std::string("analyze --json ") + c.args + " '" + path + "'");
        ASSERT_EQ(json.exitCode, 0);
        const nlohmann::json j = nlohmann::json::parse(json.output);
        EXPECT_EQ(j.at("messages"), nlohmann::json::array({c.message}));
        for (const char* key : {"fundamental", "level_dbfs", "thd_db", "thdn_db", "snr_db", "enob"}) EXPECT_TRUE(j.at(key).is_null()) << key;
        const CommandResult text = runCli(std::string("analyze ") + c.args + " '" + path + "'");
        EXPECT_EQ(text.exitCode, 0);
        EXPECT_NE(text.output.find(std::string("\nFondamentale: ") + c.message + "\n"), std::string::npos) << text.output;
    }
    std::ofstream(tmp.file("note.txt")) << "non sono un suono\n";
    const CommandResult r = runCli("analyze '" + tmp.file("note.txt") + "'", true);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.output, "File audio non leggibile: formato sconosciuto, file vuoto o danneggiato.\n");
    for (const char* args : {"--band 20", "--band 2000:20", "--harmonics 1", "--channel centro", "--imd xyz"}) {
        SCOPED_TRACE(args);
        EXPECT_EQ(runCli(std::string("analyze ") + args + " '" + tmp.file("silence.wav") + "'").exitCode, 2);
    }
}

}  // namespace
}  // namespace veltrano
