// SPDX-License-Identifier: GPL-3.0-or-later
// The live reading on its job, fed a synthetic capture as the sound thread would fill it:
// the line's note, cents and locked-tone part, the window's length, no tone, its pace, and
// "La4 (Hz)".
#include "app/state/listen_actions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace veltrano {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint64_t kRate = 48000;

std::vector<float> tone(double hz, double seconds, std::size_t startSample = 0) {
    std::vector<float> samples(static_cast<std::size_t>(seconds * kRate));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * hz * static_cast<double>(i + startSample) / kRate));
    }
    return samples;
}

// A microphone's hiss over the tone, so its figure carries an uncertainty of its own.
std::vector<float> noisy(std::vector<float> samples) {
    std::mt19937 random(11);
    std::normal_distribution<float> hiss(0.0f, 0.01f);
    for (float& x : samples) x += hiss(random);
    return samples;
}

class ListenTest : public ::testing::Test {
protected:
    AppState app;

    // The input records at kRate and has captured `samples` after what it had.
    void capture(const std::vector<float>& samples) {
        const SoundState::Locked s = app.sound.lock();
        s->input.recording = true;
        s->input.sampleRate = kRate;
        for (const float x : samples) s->input.captured.push(x);
    }
    // A locked tone, idled by the capture as "[REC] INPUT REALE" leaves it.
    void lockBeforeRecording(long hz) {
        const SoundState::Locked s = app.sound.lock();
        s->generator.lockToFraction(BigInt(hz), BigInt(1), kRate, GeneratorSource::DirectLock);
        s->generator.setIdle();
    }
    std::string readOnce(Clock::time_point now = Clock::now()) {
        updateListen(app, now);
        EXPECT_TRUE(app.jobs.listen.busy());
        waitForListen(app, now);
        return app.listenText;
    }
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The number written right after `marker` in `line`, or NaN when the marker is not there.
double numberAfter(const std::string& line, const std::string& marker) {
    const std::size_t at = line.find(marker);
    if (at == std::string::npos) return NAN;
    return std::strtod(line.c_str() + at + marker.size(), nullptr);
}

TEST_F(ListenTest, NamesTheNoteAndTheDistanceFromTheLockedTone) {
    const struct {
        const char* name;
        double hz;
        std::optional<long> locked;
        double reference;
        std::vector<std::string> present;
    } cases[] = {
        {"440 Hz, nothing locked", 440.0, std::nullopt, 440.0, {" Hz \u00b1 0.0", " \u00b7 La4 "}},
        {"440 Hz against a locked 440", 440.0, 440, 440.0, {" \u00b7 La4 ", " \u00b7 dal tono agganciato "}},
        {"441 Hz against a locked 440", 441.0, 440, 440.0, {"La4 +3.93", "dal tono agganciato +3.93"}},
        {"440 Hz with La4 at 432", 440.0, std::nullopt, 432.0, {"La4 +31.7"}},
        {"261.63 Hz is middle C", 261.63, std::nullopt, 440.0, {"Do4 +0.0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app.referenceHz = c.reference;
        {
            const SoundState::Locked s = app.sound.lock();
            s->input.captured.clear();
            s->generator.source = GeneratorSource::None;
        }
        if (c.locked) lockBeforeRecording(*c.locked);
        capture(noisy(tone(c.hz, 1.0)));
        app.jobs.listenStarted = {};
        const std::string line = readOnce();
        EXPECT_NEAR(numberAfter(line, "Ascolto: "), c.hz, 1e-3) << line;
        for (const std::string& part : c.present) EXPECT_TRUE(contains(line, part)) << line;
        // The distance from the tone in Hz, only with a tone.
        EXPECT_EQ(contains(line, "dal tono"), c.locked.has_value()) << line;
        if (c.locked) {
            EXPECT_NEAR(numberAfter(line, " cent ("), c.hz - static_cast<double>(*c.locked), 1e-3) << line;
        }
        ASSERT_TRUE(app.listenCents.has_value());
        EXPECT_LT(std::abs(*app.listenCents), 50.0);
    }
}

TEST_F(ListenTest, CentsCarryTheFiguresPrecision) {
    // A clean second of 440 Hz measures to about a millionth of a hertz: the cents show
    // more than two decimals, the "+0.00" of centsText would hide the reading.
    capture(tone(440.0, 1.0));
    const std::string line = readOnce();
    const std::size_t at = line.find("La4 ");
    ASSERT_NE(at, std::string::npos) << line;
    const std::string cents = line.substr(at + 4, line.find(" cent", at) - at - 4);
    EXPECT_GT(cents.size() - cents.find('.') - 1, 2u) << line;
}

TEST_F(ListenTest, MeasuresTheLastWindowOfInput) {
    // Ten seconds of Mi4 (330 Hz), then a quarter second of La4: a short window hears only
    // the La, a long one mostly the Mi.
    std::vector<float> input = tone(330.0, 10.0);
    const std::vector<float> la = tone(440.0, 0.25);
    input.insert(input.end(), la.begin(), la.end());
    capture(input);
    const struct {
        float seconds;
        std::size_t samples;
        const char* note;
    } cases[] = {
        {0.25f, 12000, "La4 "},
        {0.1f, 12000, "La4 "},  // held to the least window
        {10.0f, 480000, "Mi4 "},
        {60.0f, 480000, "Mi4 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        app.listenSeconds = c.seconds;
        app.jobs.listenStarted = {};
        const std::string line = readOnce();
        EXPECT_EQ(app.jobs.listenBuffer.size(), c.samples);
        EXPECT_TRUE(contains(line, c.note)) << line;
    }
}

TEST_F(ListenTest, AWindowWithoutAToneSaysSo) {
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    std::vector<float> hiss(48000);
    for (float& x : hiss) x = noise(random);
    const struct {
        const char* name;
        std::vector<float> input;
    } cases[] = {{"silence", std::vector<float>(48000, 0.0f)}, {"noise", hiss}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app.sound.lock()->input.captured.clear();
        capture(c.input);
        app.jobs.listenStarted = {};
        EXPECT_EQ(readOnce(), "Ascolto: nessun tono");
        EXPECT_FALSE(app.listenCents.has_value());
    }
}

TEST_F(ListenTest, ReadsAtMostFourTimesASecondAndOnlyWhileRecording) {
    capture(tone(440.0, 1.0));
    const Clock::time_point t0 = Clock::now();
    readOnce(t0);
    EXPECT_FALSE(app.listenText.empty());
    updateListen(app, t0 + std::chrono::milliseconds(100));
    EXPECT_FALSE(app.jobs.listen.busy());
    updateListen(app, t0 + kListenInterval);
    EXPECT_TRUE(app.jobs.listen.busy());

    // A reading that finishes after the recording stopped is dropped, and the line goes.
    app.sound.lock()->input.recording = false;
    waitForListen(app);
    updateListen(app, t0 + 2 * kListenInterval);
    EXPECT_TRUE(app.listenText.empty());
    EXPECT_FALSE(app.listenCents.has_value());
    EXPECT_FALSE(app.jobs.listen.busy());
}

// A pluck's onset reads as no tone: the last tone stays on show, held, for kListenHold,
// then the line says so. The strip keeps the readings of the last kListenHistory only.
TEST_F(ListenTest, AGapHoldsTheLastToneForAWhileAndTheStripKeepsTenSeconds) {
    const Clock::time_point t0 = Clock::now();
    capture(tone(440.0, 1.0));
    readOnce(t0);
    ASSERT_TRUE(app.listenCents.has_value());
    const std::string heard = app.listenText;
    EXPECT_EQ(app.listenNote, "La4");
    EXPECT_FALSE(app.listenHeld);

    const struct {
        const char* name;
        std::chrono::milliseconds after;  // since the tone was heard
        bool held;
    } gaps[] = {{"just after", std::chrono::milliseconds(300), true},
                {"still within the hold", kListenHold - std::chrono::milliseconds(1), true},
                {"past the hold", kListenHold + std::chrono::milliseconds(300), false}};
    capture(std::vector<float>(48000, 0.0f));
    for (const auto& g : gaps) {
        SCOPED_TRACE(g.name);
        readOnce(t0 + g.after);
        EXPECT_EQ(app.listenHeld, g.held);
        EXPECT_EQ(app.listenCents.has_value(), g.held);
        EXPECT_EQ(app.listenText, g.held ? heard : "Ascolto: nessun tono");
        EXPECT_EQ(app.listenNote.empty(), !g.held);
    }

    // One reading with a tone a second for twelve seconds: the strip holds the last ten.
    app.listenHistory.clear();
    for (int second = 0; second < 12; ++second) {
        capture(tone(440.0, 1.0));
        readOnce(t0 + std::chrono::seconds(10 + second));
    }
    updateListen(app, t0 + std::chrono::seconds(21) + std::chrono::milliseconds(1));
    ASSERT_EQ(app.listenHistory.size(), 10u);
    EXPECT_EQ(app.listenHistory.front().at, t0 + std::chrono::seconds(12));
}

// Cents to the digits their figure carries: a clean second to many decimals in the line and
// one in large type; a twentieth of a second in loud hiss (about ±0.2 Hz) to two in the line,
// so its third decimal never flickers.
TEST_F(ListenTest, CentsKeepToTheirFiguresDigits) {
    const auto decimals = [](const std::string& line) {
        const std::size_t at = line.find("La4 ");
        const std::size_t end = line.find(" cent", at);
        return static_cast<int>(end - line.find('.', at) - 1);
    };
    const ListenReading clean = readListenWindow(tone(441.0, 1.0), kRate, 440.0, std::nullopt);
    EXPECT_EQ(clean.centsText, "+3.9");
    EXPECT_GT(decimals(clean.text), 4) << clean.text;
    EXPECT_EQ(readListenWindow(tone(438.0, 1.0), kRate, 440.0, std::nullopt).centsText, "-7.9");

    std::vector<float> loud = tone(441.0, 0.05);
    std::mt19937 random(5);
    std::normal_distribution<float> hiss(0.0f, 0.3f);
    for (float& x : loud) x += hiss(random);
    const ListenReading rough = readListenWindow(loud, kRate, 440.0, std::nullopt);
    ASSERT_TRUE(rough.cents.has_value()) << rough.text;
    EXPECT_EQ(decimals(rough.text), 2) << rough.text;
    EXPECT_EQ(rough.centsText.size(), 4u) << rough.centsText;  // "+5.1"
}

TEST_F(ListenTest, ReferenceFormulaIsEvaluatedOrRefused) {
    // A refused formula leaves the field showing the one in force.
    const struct {
        const char* formula;
        double hz;        // what referenceHz holds after
        const char* field;  // what the field shows after
        const char* status;  // the start of the status line
    } cases[] = {
        {"432", 432.0, "432", "La4 di riferimento: 432.00 Hz."},
        {"880 / 2 + 1/4", 440.25, "880 / 2 + 1/4", "La4 di riferimento: 440.25 Hz."},
        {"0", 440.25, "880 / 2 + 1/4",
         "La4 (Hz) non valido, resta 440.25 Hz: il La4 di riferimento deve essere una frequenza"},
        {"-432", 440.25, "880 / 2 + 1/4",
         "La4 (Hz) non valido, resta 440.25 Hz: il La4 di riferimento deve essere una frequenza"},
        {"440Hz", 440.25, "880 / 2 + 1/4", "La4 (Hz) non valido, resta 440.25 Hz: "},
        {"432 +", 440.25, "880 / 2 + 1/4", "La4 (Hz) non valido, resta 440.25 Hz: Errore nella formula"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        setReferenceFormula(app, c.formula);
        EXPECT_EQ(app.referenceHz, c.hz);
        EXPECT_EQ(app.referenceFormula, c.field);
        EXPECT_EQ(app.statusLog.rfind(c.status, 0), 0u) << app.statusLog;
    }
}

TEST_F(ListenTest, WindowSecondsAreHeldWithinTheirBounds) {
    const struct {
        float typed;
        float held;
    } cases[] = {{0.0f, kMinListenSeconds}, {0.5f, 0.5f}, {11.0f, kMaxListenSeconds}, {NAN, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        app.listenSeconds = c.typed;
        holdListenSeconds(app);
        EXPECT_EQ(app.listenSeconds, c.held);
    }
}

}  // namespace
}  // namespace veltrano
