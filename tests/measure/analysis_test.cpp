// SPDX-License-Identifier: GPL-3.0-or-later
// The bench's pieces without the program: the fit of fixed-frequency sinusoids (no leakage
// between close, incoherent tones), the stepped sine's plan and samples, and the live line.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "measure/analysis.h"
#include "measure/analysis_text.h"
#include "measure/test_signals.h"
#include "measure/tone_fit.h"

namespace veltrano {
namespace {

constexpr double kTwoPi = 6.283185307179586;

// Two tones 1.3 bins apart and a third far off, none with whole cycles in the span, and DC:
// each comes back exactly, which a window's transform would smear into its neighbour.
TEST(ToneFit, SeparatesCloseIncoherentTones) {
    const std::size_t n = 10007;
    const std::vector<double> omegas = {kTwoPi * 100.37 / n, kTwoPi * 101.67 / n, kTwoPi * 2345.5 / n};
    const double amplitudes[] = {0.5, 1e-3, 1e-6};
    const double phases[] = {0.3, -2.0, 1.0};
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        double v = 0.01;
        for (std::size_t c = 0; c < 3; ++c) v += amplitudes[c] * std::sin(omegas[c] * static_cast<double>(i) + phases[c]);
        x[i] = static_cast<float>(v);
    }
    const ToneFit fit = fitTones(x.data(), n, omegas, Residual::Keep);
    ASSERT_TRUE(fit.ok);
    EXPECT_NEAR(fit.dc, 0.01, 1e-9);
    for (std::size_t c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        // Float samples round at about 3e-8 of the largest tone.
        EXPECT_NEAR(fit.tones[c].amplitude, amplitudes[c], 1e-9);
        if (c < 2) {
            EXPECT_NEAR(fit.tones[c].phase, phases[c], 1e-5);
        }
    }
    double squares = 0.0;
    for (const float r : fit.residual) squares += static_cast<double>(r) * r;
    EXPECT_LT(std::sqrt(squares / n), 1e-7);
}

TEST(ToneFit, RefusesTonesTheSpanCannotTellApart) {
    std::vector<float> x(1000, 0.0f);
    EXPECT_FALSE(fitTones(x.data(), x.size(), {0.1, 0.1 + 1e-9}, Residual::Drop).ok);
    EXPECT_FALSE(fitTones(x.data(), 3, {0.1, 0.2}, Residual::Drop).ok);
}

// Every step holds whole cycles in its block, so it begins and ends at phase zero; steps that
// round to one frequency are one; the plan refuses what it cannot make.
TEST(SteppedSine, StepsHoldWholeCycles) {
    std::string refusal;
    const SteppedSine plan = steppedSine(20.0, 20000.0, 3.0, 48000, refusal);
    ASSERT_EQ(plan.cycles.size(), 30u);
    EXPECT_EQ(plan.block, 24000u);
    EXPECT_EQ(plan.frequency(0), 20.0);
    EXPECT_EQ(plan.frequency(29), 16254.0);
    const std::vector<float> v = steppedSineSamples(plan);
    ASSERT_EQ(v.size(), plan.length());
    for (std::size_t s = 0; s < plan.cycles.size(); ++s) {
        EXPECT_EQ(v[plan.leadIn() + 2 * s * plan.block], 0.0f);
        EXPECT_EQ(v[plan.analysedStart(s)], 0.0f);
        const ToneFit fit = fitTones(v.data() + plan.analysedStart(s), plan.block, {kTwoPi * plan.frequency(s) / 48000.0}, Residual::Drop);
        EXPECT_NEAR(fit.tones[0].amplitude, kStepAmplitude, 1e-7);
        EXPECT_NEAR(fit.tones[0].phase, 0.0, 1e-6);
    }
    // 48 to the octave at the bottom: many steps meet on the 2 Hz grid.
    const SteppedSine dense = steppedSine(20.0, 40.0, 48.0, 48000, refusal);
    EXPECT_EQ(dense.cycles.size(), 11u);
    struct Bad {
        double from, to, perOctave;
        const char* refusal;
    };
    const Bad bad[] = {
        {10.0, 1000.0, 3.0, "I gradini vanno da almeno 20 Hz a non oltre 0.45 volte il campionamento (21600 Hz), in salita."},
        {1000.0, 100.0, 3.0, "I gradini vanno da almeno 20 Hz a non oltre 0.45 volte il campionamento (21600 Hz), in salita."},
        {20.0, 22000.0, 3.0, "I gradini vanno da almeno 20 Hz a non oltre 0.45 volte il campionamento (21600 Hz), in salita."},
        {20.0, 20000.0, 0.5, "Gradini per ottava: da 1 a 48."},
    };
    for (const Bad& b : bad) {
        std::string why;
        EXPECT_TRUE(steppedSine(b.from, b.to, b.perOctave, 48000, why).cycles.empty());
        EXPECT_EQ(why, b.refusal);
    }
}

TEST(AnalysisLine, ShowsTheFiguresToTheirDigits) {
    const std::size_t n = 48000;
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = kTwoPi * 997.0 * static_cast<double>(i) / 48000.0;
        x[i] = static_cast<float>(0.5 * std::sin(t) + 0.5e-4 * std::sin(2.0 * t));
    }
    AnalysisOptions known;
    known.fundamentalHz = 997.0;
    const std::string line = analysisLine(analyzeTone(x, 48000, known));
    EXPECT_EQ(line.rfind("Analisi: 997.000 Hz \u00b7 -6.02 dBFS \u00b7 THD -80.00 dB (0.0100 %) \u00b7 THD+N -80.0 dB \u00b7 SNR ", 0), 0u)
        << line;
    EXPECT_EQ(analysisLine(analyzeTone(std::vector<float>(n, 0.0f), 48000, {})), "Analisi: nessun tono");
    known.fundamentalHz = 10.0;
    EXPECT_EQ(analysisLine(analyzeTone(x, 48000, known)), "Analisi: tono fuori banda");
}

}  // namespace
}  // namespace veltrano
