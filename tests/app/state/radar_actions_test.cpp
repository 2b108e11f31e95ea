// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the radar-lock action on a window-less AppState: the generator, the state
// texts, the convergence table and the status after "2. AGGANCIO VIA RADAR FORBICE".
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "app/state/radar_actions.h"
#include "support/press_lock.h"

namespace veltrano {
namespace {

std::string zeros(std::size_t n) { return std::string(n, '0'); }

TEST(RadarLock, LocksTheGeneratorToTheUnreducedFraction) {
    AppState app;
    app.setFormula("432");
    app.sampleRateSetting = 44100;
    app.scopeZoom = 10;  // the ring never gets shorter than 32
    test::pressLock(app, LockKind::Radar);

    EXPECT_EQ(app.sound.lock()->generator.mode, GeneratorMode::Fraction);
    EXPECT_EQ(app.sound.lock()->generator.source, GeneratorSource::RadarLock);
    EXPECT_EQ(app.sound.lock()->generator.sampleRate, 44100u);
    // "432.0" runs at 200 decimals and never moves: 432 * 10^200 over 10^200.
    EXPECT_EQ(app.sound.lock()->generator.numerator, BigInt(432).multiplyPow10(200));
    EXPECT_EQ(app.sound.lock()->generator.denominator, BigInt(1).multiplyPow10(200));
    EXPECT_EQ(app.sound.lock()->generator.scopeRing.size(), 32u);

    EXPECT_EQ(app.numeratorText, "432." + zeros(80));
    EXPECT_EQ(app.denominatorText, "1." + zeros(80));
    EXPECT_EQ(app.frequencyText, "432." + zeros(80));
    ASSERT_EQ(app.radarTable.size(), 80u);
    EXPECT_EQ(app.radarTable.back().cycle, 80);
    EXPECT_EQ(app.statusLog, "Aggancio Radar a Forbice completato (80 passi registrati).");
}

TEST(RadarLock, LongExpansionRunsAtLeast272CyclesAndReplacesTheTable) {
    AppState app;  // starts with the formula 432 * Phi / rad2
    app.radarCycles = 10;
    app.radarTable.resize(3);
    test::pressLock(app, LockKind::Radar);

    ASSERT_EQ(app.radarTable.size(), 272u);
    EXPECT_EQ(app.radarTable.front().cycle, 1);
    EXPECT_EQ(app.statusLog, "Aggancio Radar a Forbice completato (272 passi registrati).");
    EXPECT_EQ(app.frequencyText.substr(0, 15), "494.26105203447");
    EXPECT_EQ(app.frequencyText.size(), std::string("494.").size() + 220);
    // The common factor 10^260 stays in the fraction.
    EXPECT_EQ(app.sound.lock()->generator.denominator.toString().size(), 261u);

    app.setFormula("432");
    app.radarCycles = 500;
    test::pressLock(app, LockKind::Radar);
    EXPECT_EQ(app.radarTable.size(), 500u);
}

// A faulty formula is refused with the direct lock's message; the tone, the state texts and
// the table of the previous lock stay as they were.
TEST(RadarLock, RefusesAFaultyFormulaAndKeepsTheLastLock) {
    AppState app;
    app.setFormula("432");
    test::pressLock(app, LockKind::Radar);
    for (int i = 0; i < 100; ++i) app.sound.lock()->generator.nextSample();
    const GeneratorState before = app.sound.lock()->generator;
    const std::string numerator = app.numeratorText;
    const std::string denominator = app.denominatorText;
    const std::string frequency = app.frequencyText;

    const std::pair<const char*, const char*> refusals[] = {
        {"2 +", "Errore nella formula: controlla la sintassi. Errore Sintattico: Token imprevisto ''"},
        {"ln(0)", "Errore nella formula: controlla la sintassi. Logaritmo di argomento non positivo (x <= 0) intercettato."},
        {"1/0 + )", "Errore nella formula: controlla la sintassi. Errore Sintattico: Token imprevisto ')'"},
    };
    for (const auto& [formula, refusal] : refusals) {
        SCOPED_TRACE(formula);
        app.setFormula(formula);
        test::pressLock(app, LockKind::Radar);
        EXPECT_EQ(app.statusLog, refusal);
        EXPECT_EQ(app.numeratorText, numerator);
        EXPECT_EQ(app.denominatorText, denominator);
        EXPECT_EQ(app.frequencyText, frequency);
        EXPECT_EQ(app.radarTable.size(), 80u);
        EXPECT_EQ(app.sound.lock()->generator.numerator, before.numerator);
        EXPECT_EQ(app.sound.lock()->generator.denominator, before.denominator);
        EXPECT_EQ(app.sound.lock()->generator.phaseAccumulator, before.phaseAccumulator);
        EXPECT_EQ(app.sound.lock()->generator.cycleCount, before.cycleCount);
        EXPECT_EQ(app.sound.lock()->generator.scopeRing, before.scopeRing);
    }
}

}  // namespace
}  // namespace veltrano
