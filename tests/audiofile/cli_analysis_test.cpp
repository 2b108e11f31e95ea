// SPDX-License-Identifier: GPL-3.0-or-later
// veltrano-cli analyze, render --steps / --imd and response, run as a separate program on
// files whose truth is known: harmonics, noise, dither and DC made here, a stepped sine
// filtered and delayed here.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <cstdint>
#include <functional>
#include <limits>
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
// Every file here is written at this rate; LowPass, toneWith and the band-noise fractions assume
// it, so changing it moves every expected figure.
constexpr int kRate = 48000;

// The arguments are passed through the shell as they are, so callers wrap each path in single
// quotes themselves. withErrors folds standard error into the output; otherwise it is discarded.
CommandResult runCli(const std::string& args, bool withErrors = false) {
    return runCommand(std::string("'") + VELTRANO_CLI_PATH + "' " + args + (withErrors ? " 2>&1" : " 2>/dev/null"));
}

// The amplitude ratio for a level in dB. For example, −6.0206 dB gives 0.5 and −3 dB gives about
// 0.7079.
double dbToAmplitude(double db) { return std::pow(10.0, db / 20.0); }

// A tone of `amplitude` at `hz` with harmonics {order, dBc, phase}, DC and white Gaussian
// noise of deviation `noise`, in double precision.
struct Harmonic {
    // The multiple of the fundamental, so 2 is the second harmonic.
    int order;
    // Level against the fundamental's amplitude, in dB.
    double dbc;
};
std::vector<double> toneWith(double hz, double amplitude, const std::vector<Harmonic>& harmonics, double dc, double noise,
                             std::size_t n) {
    // A fixed seed makes the noise identical on every run. The expected figures come from sigma
    // alone, and their tolerances absorb the draw.
    std::mt19937_64 rng(20261214);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The fundamental starts at 0.4 rad and harmonic k at 1.1·k rad; the phase check in the
        // test depends on both.
        double x = dc + amplitude * std::sin(2.0 * kPi * hz * t + 0.4);
        for (const Harmonic& h : harmonics) {
            // Amplitude scales by 10^(dbc/20). For example, −70 dBc on 0.5 gives about 1.58e-4.
            x += amplitude * dbToAmplitude(h.dbc) * std::sin(2.0 * kPi * hz * h.order * t + 1.1 * h.order);
        }
        // No Gaussian draw is made when noise is zero.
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
    // Two uniform draws of ±0.5 step sum to triangular dither of ±1 LSB before rounding. Inputs
    // must stay well inside ±1 to fit a short; the −1 dBFS tone used here peaks near 29204.
    for (std::size_t i = 0; i < v.size(); ++i) q[i] = static_cast<short>(std::lround(v[i] * 32768.0 + half(rng) + half(rng)));
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (f == nullptr) return false;
    // The write counts as done only if every frame was written. The file is still closed below
    // either way.
    const bool ok = sf_writef_short(f, q.data(), static_cast<sf_count_t>(q.size())) == static_cast<sf_count_t>(q.size());
    return sf_close(f) == 0 && ok;
}

// Power sum of the dBc levels, back in dB. For example, −70, −76 and −80 give 1e-7 + 2.51e-8 +
// 1e-8 = 1.351e-7, about −68.69 dB. An empty list gives log10(0), −infinity.
double sumDb(const std::vector<Harmonic>& harmonics) {
    double p = 0.0;
    for (const Harmonic& h : harmonics) p += std::pow(10.0, h.dbc / 10.0);
    return 10.0 * std::log10(p);
}

// Expected figures with their tolerances; a missing one is not checked.
struct Expect {
    double value;
    // Absolute tolerance, as passed to EXPECT_NEAR.
    double tolerance;
};

TEST(CliAnalyze, KnownTonesReadTheirFigures) {
    const std::vector<Harmonic> low = {{2, -100.0}, {3, -110.0}, {4, -120.0}};
    const std::vector<Harmonic> mixed = {{2, -70.0}, {3, -76.0}, {5, -80.0}};
    const std::vector<Harmonic> lowest = {{2, -140.0}};
    // White noise of deviation s in 20 Hz..20 kHz at 48 kHz: s^2 * 19980 / 24000.
    const double sigma = 1e-4;
    // Here bandNoise = 1e-8 · 0.8325 = 8.325e-9.
    const double bandNoise = sigma * sigma * 19980.0 / 24000.0;
    // Power of a sine of amplitude 0.5 is A²/2 = 0.125.
    const double p1 = 0.5 * 0.5 * 0.5;
    // Noise plus harmonic power over the fundamental's power: (8.325e-9 + 0.125·1.351e-7) / 0.125
    // ≈ 2.017e-7, about −66.95 dB.
    const double thdn = 10.0 * std::log10((bandNoise + p1 * std::pow(10.0, sumDb(mixed) / 10.0)) / p1);
    // A -1 dBFS tone at 16 bits with TPDF dither: noise 3 x step^2 / 12 over the band.
    const double step = 2.0 / 65536.0;
    // Signal power is 0.5·10^(−0.1) ≈ 0.397. In-band dither noise is 0.25·step²·0.8325 ≈ 1.94e-10,
    // giving an SNR of about 93.1 dB. THD+N is expected at its negative.
    const double ditherSnr = 10.0 * std::log10(0.5 * std::pow(10.0, -0.1) / (0.25 * step * step * 19980.0 / 24000.0));
    struct Case {
        const char* name;
        std::function<bool(const std::string&)> write;
        std::string args;
        double fundamental;
        std::vector<Harmonic> harmonics;  // the orders checked, with their levels
        // Also decides whether phases are checked: only at 0.1 or below.
        double harmonicTolerance;
        std::optional<Expect> level, thd, thdn, snr, dc;
    };
    const Case cases[] = {
        {"low-harmonics.wav",
         [&](const std::string& p) {
             // Two seconds of 997 Hz with no noise. A level of −6.0206 dBFS is 20·log10(0.5), and
             // DC must read 0 within 1e-7.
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
             // The 0.0125 offset must appear as DC, while the expected level of −12.041 dBFS is
             // 20·log10(0.25), the tone's alone.
             return test::writeFloats(p, SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, 1, asFloats(toneWith(440.0, 0.25, {}, 0.0125, 1e-5, 48000)));
         },
         "", 440.0, {}, 0.0, Expect{-12.041, 0.001}, std::nullopt, std::nullopt, std::nullopt, Expect{0.0125, 1e-6}},
        {"lowest-thd.wav",
         [&](const std::string& p) {
             // Ten seconds at amplitude 0.9. The −140 dBc harmonic has amplitude 9e-8, close to
             // the float spacing of about 6e-8 near 0.9, hence the 1 dB tolerance.
             return test::writeFloats(p, SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, 1, asFloats(toneWith(997.0, 0.9, lowest, 0.0, 0.0, 480000)));
         },
         "", 997.0, lowest, 1.0, std::nullopt, Expect{-140.0, 1.0}, std::nullopt, std::nullopt, std::nullopt},
        // The fundamental given, the harmonics asked up to the third, a band to 10 kHz: the fifth,
        // not asked for, is noise.
        {"given.wav",
         [&](const std::string& p) {
             // The same signal as noise-and-harmonics.wav. Band noise to 10 kHz is 1e-8·9980/24000
             // ≈ 4.16e-9, and the fifth harmonic adds 0.125·1e-8 = 1.25e-9, giving an SNR of about
             // 73.6 dB.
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
        // A failed write ends the whole test, not only this case.
        ASSERT_TRUE(c.write(path));
        const CommandResult r = runCli("analyze --json " + c.args + " '" + path + "'");
        ASSERT_EQ(r.exitCode, 0);
        // Only standard output is parsed, since standard error is discarded. Output that is not
        // JSON throws, failing the test.
        const nlohmann::json j = nlohmann::json::parse(r.output);
        // A dithered 16-bit tone may carry the fine measurement's note on quantised traces.
        for (const auto& message : j.at("messages")) EXPECT_EQ(message.get<std::string>().rfind("Attenzione:", 0), 0u) << message;
        EXPECT_NEAR(j.at("fundamental").get<double>(), c.fundamental, 1e-4);
        for (const Harmonic& h : c.harmonics) {
            // The harmonics array starts at the second order, so entry order−2 holds order; at()
            // throws if the output lists fewer harmonics. For given.wav, which passes --harmonics
            // 3, only orders 2 and 3 are checked.
            const nlohmann::json& line = j.at("harmonics").at(static_cast<std::size_t>(h.order - 2));
            EXPECT_EQ(line.at("order"), h.order);
            // Each harmonic must sit at an exact multiple of the fundamental, e.g. order 3 of 997
            // Hz at 2991 Hz within 1e-3 Hz.
            EXPECT_NEAR(line.at("frequency").get<double>(), c.fundamental * h.order, 1e-3);
            EXPECT_NEAR(line.at("level_dbc").get<double>(), h.dbc, c.harmonicTolerance) << "order " << h.order;
            // Made in phase 1.1 k against the fundamental's 0.4 k: 0.7 k radians apart.
            if (c.harmonicTolerance <= 0.1) {
                // std::remainder folds the difference into ±180 degrees, so 359.5 against −0.5
                // counts as equal. For order 3 the expected offset is 2.1 rad, about 120.3
                // degrees, with 1 degree allowed. The phase is skipped for lowest-thd.wav, whose
                // tolerance is 1.0.
                EXPECT_NEAR(std::remainder(line.at("phase").get<double>() - 0.7 * h.order * 180.0 / kPi, 360.0), 0.0, 1.0);
            }
        }
        // Only present expectations are read; a key asked for here that the JSON lacks would throw
        // from at().
        const auto check = [&](const char* key, const std::optional<Expect>& e) {
            if (e) {
                EXPECT_NEAR(j.at(key).get<double>(), e->value, e->tolerance) << key;
            }
        };
        check("level_dbfs", c.level);
        check("thd_db", c.thd);
        check("thdn_db", c.thdn);
        check("snr_db", c.snr);
        check("dc", c.dc);
        if (c.thd) {
            // THD in percent is the amplitude ratio. For example, −68.69 dB gives 100·10^(−3.4345)
            // ≈ 0.0368 %.
            EXPECT_NEAR(j.at("thd_percent").get<double>(), 100.0 * std::pow(10.0, j.at("thd_db").get<double>() / 20.0), 1e-9);
        }
        // Runs for every case, so thdn_db must be a number even where no THD+N figure is expected;
        // get<double>() on null throws.
        EXPECT_NEAR(j.at("sinad_db").get<double>(), -j.at("thdn_db").get<double>(), 1e-9);
        // ENOB follows from SINAD. For example, SINAD 66.95 dB gives (66.95 − 1.76) / 6.02 ≈ 10.83
        // bits.
        EXPECT_NEAR(j.at("enob").get<double>(), (j.at("sinad_db").get<double>() - 1.76) / 6.02, 1e-9);
        EXPECT_LT(j.at("noise_dbfs").get<double>(), j.at("level_dbfs").get<double>());

        // The text shows the same figures, to the digits they hold.
        const CommandResult text = runCli("analyze " + c.args + " '" + path + "'");
        ASSERT_EQ(text.exitCode, 0);
        // Only the line's start and the sign of the level are compared. A negative level must
        // appear as "\nLivello: -".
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
        // A file with no usable tone is still a successful run, exit 0; the reason goes in
        // messages.
        ASSERT_EQ(json.exitCode, 0);
        const nlohmann::json j = nlohmann::json::parse(json.output);
        EXPECT_EQ(j.at("messages"), nlohmann::json::array({c.message}));
        // Every figure that depends on a tone is null, not zero or absent.
        for (const char* key : {"fundamental", "level_dbfs", "thd_db", "thdn_db", "snr_db", "enob"}) EXPECT_TRUE(j.at(key).is_null()) << key;
        const CommandResult text = runCli(std::string("analyze ") + c.args + " '" + path + "'");
        EXPECT_EQ(text.exitCode, 0);
        EXPECT_NE(text.output.find(std::string("\nFondamentale: ") + c.message + "\n"), std::string::npos) << text.output;
    }
    // Non-finite samples are measured as silence, and said so.
    std::vector<float> gaps = asFloats(toneWith(1000.0, 0.5, {}, 0.0, 0.0, 48000));
    // One NaN and one infinity make the count of 2 in the expected message. The tone is still
    // found at 1000 Hz.
    gaps[100] = std::numeric_limits<float>::quiet_NaN();
    gaps[200] = std::numeric_limits<float>::infinity();
    ASSERT_TRUE(test::writeFloats(tmp.file("gaps.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, 1, gaps));
    const nlohmann::json withGaps = nlohmann::json::parse(runCli("analyze --json '" + tmp.file("gaps.wav") + "'").output);
    EXPECT_NEAR(withGaps.at("fundamental").get<double>(), 1000.0, 1e-3);
    EXPECT_EQ(withGaps.at("messages"),
              nlohmann::json::array({"2 campioni non finiti letti come silenzio: il rumore li comprende."}));
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before the program reads it.
    std::ofstream(tmp.file("note.txt")) << "non sono un suono\n";
    const CommandResult r = runCli("analyze '" + tmp.file("note.txt") + "'", true);
    // withErrors is set, so the output holds standard error; an unreadable file exits 1, unlike
    // the usage errors below.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.output, "File audio non leggibile: formato sconosciuto, file vuoto o danneggiato.\n");
    // These reuse silence.wav written by the first case of the loop above, and each must exit 2.
    // The bad values are a band with one bound, a descending band, one harmonic, an unknown
    // channel and an unknown IMD kind.
    for (const char* args : {"--band 20", "--band 2000:20", "--harmonics 1", "--channel centro", "--imd xyz"}) {
        SCOPED_TRACE(args);
        EXPECT_EQ(runCli(std::string("analyze ") + args + " '" + tmp.file("silence.wav") + "'").exitCode, 2);
    }
}

// A second-order Butterworth low-pass at `cutoff` by the bilinear transform: its
// coefficients and its response at any frequency.
struct LowPass {
    // Transfer-function coefficients with a0 normalised to 1; the denominator terms enter with a
    // minus sign in run().
    double b0, b1, b2, a1, a2;
    explicit LowPass(double cutoff) {
        // Bilinear prewarp. At 5 kHz, k = tan(π·5000/48000) ≈ 0.3395.
        const double k = std::tan(kPi * cutoff / kRate);
        // A Q of 1/√2 gives the Butterworth shape, so |H| at the cutoff is exactly 1/√2, −3.01 dB.
        const double q = std::sqrt(0.5);
        // With k ≈ 0.3395: 1 + k/q + k² ≈ 1 + 0.4801 + 0.1153 = 1.5954, so norm ≈ 0.6268 and b0 ≈
        // 0.0723. The numerator sum 4·b0 equals 1 + a1 + a2, giving unity gain at DC.
        const double norm = 1.0 / (1.0 + k / q + k * k);
        b0 = k * k * norm;
        b1 = 2.0 * b0;
        b2 = b0;
        a1 = 2.0 * (k * k - 1.0) * norm;
        a2 = (1.0 - k / q + k * k) * norm;
    }
    // Evaluates H at z⁻¹ = e^(−jω). At 0 Hz it returns 1; its magnitude and argument are the level
    // and phase response expects before the gain and delay.
    std::complex<double> at(double hz) const {
        const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * hz / kRate);
        return (b0 + b1 * z1 + b2 * z1 * z1) / (1.0 + a1 * z1 + a2 * z1 * z1);
    }
    std::vector<double> run(const std::vector<float>& x) const {
        std::vector<double> y(x.size());
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double v = b0 * x[i] + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x[i];
            y2 = y1;
            y1 = v;
            y[i] = v;
        }
        return y;
    }
};

// The stepped sine written by the program, played here through a low-pass at 5 kHz, 3 dB
// down and a quarter second late, recorded in each of the three sample formats, and read back
// by response: every step's level within 0.05 dB of the filter's, the phase as the filter's
// once the delay it reports is taken out, and the CSV with the same points.
TEST(CliResponse, ReadsBackAFilteredDelayedStepRecording) {
    TempDir tmp;
    const std::string steps = tmp.file("steps.wav");
    // 20 Hz to 20 kHz at three steps per octave gives 30 steps and 1464000 frames, 30.5 s at 48
    // kHz.
    const CommandResult rendered = runCli("render --steps 20:20000:3 --format float --out '" + steps + "'");
    ASSERT_EQ(rendered.exitCode, 0);
    EXPECT_EQ(rendered.output, "File audio esportato: " + steps + " (1464000 campioni per canale)\n");
    SF_INFO info{};
    const std::vector<float> stereo = test::readInterleaved<float>(steps, info);
    ASSERT_EQ(info.channels, 2);
    std::vector<float> signal(stereo.size() / 2);
    // Only the left channel of the stereo render is played through the filter.
    for (std::size_t i = 0; i < signal.size(); ++i) signal[i] = stereo[2 * i];

    const LowPass filter(5000.0);
    const double gain = dbToAmplitude(-3.0);
    // 12000 samples of silence before the filtered signal; the 0.1 s tail appended after it keeps
    // the last step whole.
    const std::size_t delay = kRate / 4;
    std::vector<float> recording(delay, 0.0f);
    for (const double v : filter.run(signal)) recording.push_back(static_cast<float>(gain * v));
    recording.resize(recording.size() + kRate / 10, 0.0f);

    // The same recording is written in each format under the same names, overwriting the previous
    // one. 16-bit only has to keep THD below −60 dB, the others below −100 dB.
    for (const int format : {SF_FORMAT_PCM_16, SF_FORMAT_PCM_24, SF_FORMAT_FLOAT}) {
        SCOPED_TRACE(format);
        const std::string path = tmp.file("recording.wav");
        const std::string csv = tmp.file("response.txt");
        ASSERT_TRUE(test::writeFloats(path, SF_FORMAT_WAV | format, kRate, 1, recording));
        const CommandResult r = runCli("response --json --csv '" + csv + "' '" + path + "'");
        ASSERT_EQ(r.exitCode, 0);
        const nlohmann::json j = nlohmann::json::parse(r.output);
        const double found = j.at("delay_s").get<double>();
        // 1e-4 s is under five samples at 48 kHz.
        EXPECT_NEAR(found, 0.25, 1e-4);
        const nlohmann::json& points = j.at("points");
        ASSERT_EQ(points.size(), 30u);
        std::ifstream in(csv);
        std::string line;
        std::vector<std::string> rows;
        while (std::getline(in, line)) {
            // Lines beginning with '*' are not data rows, so only the remaining lines are matched
            // one to one with the JSON points.
            if (line.rfind("*", 0) != 0) rows.push_back(line);
        }
        ASSERT_EQ(rows.size(), points.size());
        for (std::size_t s = 0; s < points.size(); ++s) {
            const double hz = points[s].at("frequency").get<double>();
            SCOPED_TRACE(hz);
            const std::complex<double> h = filter.at(hz);
            // Expected level is the −3 dB gain times |H|. At the 5 kHz cutoff that is
            // 20·log10(0.7079 · 0.7071) ≈ −6.02 dB.
            EXPECT_NEAR(points[s].at("level_db").get<double>(), 20.0 * std::log10(gain * std::abs(h)), 0.05);
            // Response reports phase with the delay it found taken out. The misestimate is put
            // back here: one sample (20.8 µs) off at 10 kHz would add 75 degrees.
            const double phase = std::arg(h) + 2.0 * kPi * hz * (found - 0.25);
            EXPECT_NEAR(std::remainder(points[s].at("phase_deg").get<double>() - phase * 180.0 / kPi, 360.0), 0.0, 1.0);
            // No THD where even the second harmonic lies above half the rate.
            if (2.0 * hz >= kRate / 2) {
                EXPECT_TRUE(points[s].at("thd_db").is_null());
            } else {
                EXPECT_LT(points[s].at("thd_db").get<double>(), format == SF_FORMAT_PCM_16 ? -60.0 : -100.0);
            }
            double f = 0.0, db = 0.0, deg = 0.0;
            // A row that fails to parse leaves zeros, which then fail the comparisons below.
            std::istringstream(rows[s]) >> f >> db >> deg;
            EXPECT_NEAR(f, hz, 1e-3);
            EXPECT_NEAR(db, points[s].at("level_db").get<double>(), 1e-3);
            EXPECT_NEAR(deg, points[s].at("phase_deg").get<double>(), 1e-2);
        }
    }
}

// A delay longer than one piece of the search (2^18 lags, 5.5 s): the start is still found,
// to the sample, and nothing is read from before it.
TEST(CliResponse, FindsTheStartAfterALongDelay) {
    TempDir tmp;
    const std::string steps = tmp.file("steps.wav");
    // 1000 to 4000 Hz at one step per octave gives the three points 1000, 2000 and 4000 Hz.
    ASSERT_EQ(runCli("render --steps 1000:4000:1 --format float --out '" + steps + "'").exitCode, 0);
    SF_INFO info{};
    const std::vector<float> stereo = test::readInterleaved<float>(steps, info);
    // 336123 samples, about 7.0026 s, beyond the 2^18 = 262144 lags of one search piece.
    const std::size_t delay = 7 * kRate + 123;
    std::vector<float> recording(delay, 0.0f);
    // Every even index is the left channel, recorded at half amplitude with no filter.
    for (std::size_t i = 0; i < stereo.size(); i += 2) recording.push_back(0.5f * stereo[i]);
    recording.resize(recording.size() + 3 * kRate, 0.0f);
    const std::string path = tmp.file("late.wav");
    ASSERT_TRUE(test::writeFloats(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, 1, recording));
    const nlohmann::json j = nlohmann::json::parse(runCli("response --json --steps 1000:4000:1 '" + path + "'").output);
    // 1e-6 s is well under one sample period of 20.8 µs, so the delay must be exact to the sample.
    EXPECT_NEAR(j.at("delay_s").get<double>(), static_cast<double>(delay) / kRate, 1e-6);
    ASSERT_EQ(j.at("points").size(), 3u);
    for (const auto& p : j.at("points")) {
        // Unfiltered, each point is 20·log10(0.5) ≈ −6.0206 dB with zero phase once the delay is
        // removed.
        EXPECT_NEAR(p.at("level_db").get<double>(), 20.0 * std::log10(0.5), 1e-4);
        EXPECT_NEAR(p.at("phase_deg").get<double>(), 0.0, 0.01);
    }
}

TEST(CliResponse, RefusesWhatHoldsNoSteps) {
    TempDir tmp;
    const std::string silence = tmp.file("silence.wav");
    // 40 s of silence is longer than the 30.5 s steps, so only the missing start signal can fail
    // it. The 2 s tone fails on length instead.
    ASSERT_TRUE(test::writeFloats(silence, SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, 1, std::vector<float>(kRate * 40, 0.0f)));
    const std::string tone = tmp.file("tone.wav");
    ASSERT_TRUE(test::writeFloats(tone, SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, 1, asFloats(toneWith(1000.0, 0.5, {}, 0.0, 0.0, kRate * 2))));
    struct Case {
        std::string args;
        int exitCode;
        std::string error;
    };
    const Case cases[] = {
        {"response '" + silence + "'", 1,
         "Inizio dei gradini non trovato: la registrazione non contiene il segnale d'avvio di render --steps.\n"},
        {"response '" + tone + "'", 1, "Registrazione troppo corta: i gradini durano 30.50 s, la registrazione 2.00 s.\n"},
        {"response --steps 20:2000 '" + tone + "'", 2, ""},
        {"render --steps 10:20000:3 --out '" + tmp.file("x.wav") + "'", 2,
         "I gradini vanno da almeno 20 Hz a non oltre 0.45 volte il campionamento (21600 Hz), in salita.\n"},
        {"render --steps 20:20000:100 --out '" + tmp.file("x.wav") + "'", 2, "Gradini per ottava: da 1 a 48.\n"},
        {"render 440 --steps 20:20000:3 --out '" + tmp.file("x.wav") + "'", 2,
         "FORMULA non vale con --steps: il segnale di prova è fisso.\n"},
        {"render --imd ccif --rate 32000 --out '" + tmp.file("x.wav") + "'", 2,
         "Con --imd ccif il campionamento deve superare 44445 Hz: i toni e i prodotti devono stare sotto metà "
         "del campionamento.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const CommandResult r = runCli(c.args, true);
        EXPECT_EQ(r.exitCode, c.exitCode);
        // An empty expected error means only the exit code is checked.
        if (!c.error.empty()) {
            EXPECT_EQ(r.output, c.error);
        }
    }
    // No refused render may have created its output file.
    EXPECT_FALSE(std::filesystem::exists(tmp.file("x.wav")));
}

// The twin tones written by the program read as free of intermodulation; the same tones with
// known products read those products.
TEST(CliAnalyze, ImdReadsTheProductsOfTwinTones) {
    struct Case {
        const char* kind;
        double f1, f2, a1, a2;
        std::vector<double> products;  // frequencies, each at `productDb` against the reference
        double expected;
    };
    const double productDb = -60.0;
    // The expected IMD is the power sum of the products at productDb. SMPTE has three, giving −60
    // + 4.77 = −55.23 dB; CCIF has two, giving −60 + 3.01 = −56.99 dB.
    const Case cases[] = {
        {"smpte", 60.0, 7000.0, 0.4, 0.1, {6940.0, 7060.0, 6880.0}, productDb + 10.0 * std::log10(3.0)},
        {"ccif", 19000.0, 20000.0, 0.25, 0.25, {1000.0, 18000.0}, productDb + 10.0 * std::log10(2.0)},
    };
    TempDir tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string rendered = tmp.file(std::string(c.kind) + ".wav");
        ASSERT_EQ(runCli(std::string("render --imd ") + c.kind + " --seconds 2 --format float --out '" + rendered + "'").exitCode, 0);
        const nlohmann::json clean = nlohmann::json::parse(runCli(std::string("analyze --json --imd ") + c.kind + " '" + rendered + "'").output);
        // The program's own twin tones, with no products added, must read below −120 dB.
        EXPECT_LT(clean.at("imd").at("imd_db").get<double>(), -120.0);

        // Products are scaled against the 7000 Hz tone for SMPTE and the first tone for CCIF,
        // where both tones are 0.25.
        const double reference = std::string(c.kind) == "smpte" ? c.a2 : c.a1;
        std::vector<float> v(2 * kRate);
        for (std::size_t i = 0; i < v.size(); ++i) {
            const double t = static_cast<double>(i) / kRate;
            double x = c.a1 * std::sin(2.0 * kPi * c.f1 * t) + c.a2 * std::sin(2.0 * kPi * c.f2 * t + 0.3);
            // Each product has amplitude reference·10^(−3) and a phase of 0.1·p rad, so products
            // do not start in phase with each other.
            for (const double p : c.products) x += reference * dbToAmplitude(productDb) * std::sin(2.0 * kPi * p * t + 0.1 * p);
            v[i] = static_cast<float>(x);
        }
        const std::string path = tmp.file(std::string(c.kind) + "-products.wav");
        ASSERT_TRUE(test::writeFloats(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, 1, v));
        const nlohmann::json j = nlohmann::json::parse(runCli(std::string("analyze --json --imd ") + c.kind + " '" + path + "'").output);
        EXPECT_NEAR(j.at("imd").at("imd_db").get<double>(), c.expected, 0.05);
        // Percent is the amplitude ratio. For example, −55.23 dB gives about 0.173 %.
        EXPECT_NEAR(j.at("imd").at("imd_percent").get<double>(), 100.0 * dbToAmplitude(j.at("imd").at("imd_db").get<double>()), 1e-9);
    }
}

}  // namespace
}  // namespace veltrano
