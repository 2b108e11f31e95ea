// SPDX-License-Identifier: GPL-3.0-or-later
// The sequence in the tool without a window: "CARICA SEQUENZA" (and a file named from
// outside) plays it from its start and the state panel follows where it stands, with the
// exact frequency inside a glide; a faulty file only says why; at its end the tone stops and
// says so; a lock leaves it; "ESPORTA AUDIO" writes it whole and "SALVA .ONTO" refuses it.
#include "app/state/sequence_actions.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <fstream>
#include <string>

#include "app/state/audio_file_actions.h"
#include "app/state/lock_actions.h"
#include "app/state/open_file_actions.h"
#include "app/state/persist_actions.h"
#include "persist/onto_test_util.h"
#include "support/press_lock.h"

namespace veltrano {
namespace {

PathChooser returns(const std::string& path) {
    return [path] { return std::optional<std::string>(path); };
}

// Two seconds at 48000 Hz: a glide from 440 to 880 over the first, 880 held over the second.
constexpr const char* kGlide =
    "# prova\n"
    "0    440   ->\n"
    "1    880   volume=0.5\n"
    "2    fine\n";

class SequenceActionsTest : public ::testing::Test {
protected:
    test::ScratchDir dir;
    AppState app;

    std::string write(const std::string& name, const std::string& text) {
        const std::string path = dir.file(name);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    void load(const std::string& path) {
        loadSequenceAction(app, returns(path));
        settleJobs(app);
    }
    // Moves the playing sequence to `frame`, as the sound thread or the transport would.
    void standAt(std::uint64_t frame) {
        app.sound.lock()->generator.sequencePlayer.seek(frame);
        followSequence(app);
    }
};

TEST_F(SequenceActionsTest, PanelFollowsTheLineTheClockAndTheExactFrequency) {
    const std::string path = write("breve.sequenza", kGlide);
    load(path);
    EXPECT_EQ(app.statusLog, "Sequenza caricata: " + path);
    {
        const SoundState::Locked s = app.sound.lock();
        EXPECT_EQ(s->generator.mode, GeneratorMode::Sequence);
        EXPECT_EQ(s->generator.sequencePlayer.totalFrames(), 96000u);
    }
    ASSERT_TRUE(app.shownSequence.has_value());
    EXPECT_EQ(app.recentFiles.front(), path);
    struct Case {
        std::uint64_t frame;
        const char* text;
        const char* frequency;
        float progress;
    };
    // The line says what plays now and what comes next, and when.
    constexpr const char* kInGlide =
        "Sequenza: breve.sequenza · ora riga 2 (440, transizione) · poi riga 3 (880) alle 0:01 · 0:00 / 0:02";
    const Case cases[] = {
        // Inside the glide the frequency is f0 + (f1 - f0) n / N, exactly, shown to 12 decimals.
        {0, kInGlide, "440.0", 0.0f},
        {24000, kInGlide, "660.0", 0.25f},
        {1, kInGlide, "440.009166666667", 1.0f / 96000},
        {48000, "Sequenza: breve.sequenza · ora riga 3 (880) · poi fine alle 0:02 · 0:01 / 0:02", "880.0", 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        standAt(c.frame);
        EXPECT_EQ(app.shownSequence->text, c.text);
        EXPECT_EQ(app.frequencyText, c.frequency);
        EXPECT_FLOAT_EQ(app.shownSequence->progress, c.progress);
    }
}

// The sliders show what the playing line sets: inside a glide each value moves with it.
TEST_F(SequenceActionsTest, ValuesFollowThePlayingLine) {
    load(write("valori.sequenza",
               "0  440  ottava=0.3  binaurale=10  rumore=rosa:0.1  ->\n"
               "1  440  ottava=0.5  binaurale=4   rumore=rosa:0.2\n"
               "2  fine\n"));
    struct Case {
        std::uint64_t frame;
        float octave, binaural, noise;
    };
    const Case cases[] = {{0, 0.3f, 10.0f, 0.1f}, {24000, 0.4f, 7.0f, 0.15f}, {48000, 0.5f, 4.0f, 0.2f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        standAt(c.frame);
        const SequenceLevelsShown& v = app.shownSequence->values;
        EXPECT_NEAR(v.octave, c.octave, 1e-6);
        EXPECT_NEAR(v.binauralHz, c.binaural, 1e-5);
        EXPECT_NEAR(v.noiseLevel, c.noise, 1e-6);
        EXPECT_EQ(v.noise, NoiseColour::Pink);
        EXPECT_FLOAT_EQ(v.fundamental, 1.0f);
    }
}

// Mid-glide a long exact fraction is shown by its ends and its digit count.
TEST(SequenceTexts, LongDigitRunsAreShortenedWithTheirCount) {
    EXPECT_EQ(digitsShortened("12345"), "12345");
    const std::string digits = "1234567890123456789012345678901234567890123456789012345";
    EXPECT_EQ(digitsShortened(digits), "123456789012345678901234…89012345 (55 cifre)");
}

// The progress bar moves the needle as the ±2 s buttons do, anywhere in the sequence.
TEST_F(SequenceActionsTest, ProgressBarSeeksWhereItIsClicked) {
    load(write("breve.sequenza", kGlide));
    const std::pair<float, std::uint64_t> cases[] = {{0.5f, 48000}, {0.25f, 24000}, {0.0f, 0}, {-1.0f, 0}, {2.0f, 96000}};
    for (const auto& [fraction, frame] : cases) {
        SCOPED_TRACE(fraction);
        seekSequenceFraction(app, fraction);
        EXPECT_EQ(app.sound.lock()->generator.sequencePlayer.position(), frame);
    }
    seekSequenceFraction(app, 0.5f);
    EXPECT_EQ(app.statusLog, "Puntina spostata a 0:01.");
}

TEST_F(SequenceActionsTest, EndStopsAtTheStartAndSaysSo) {
    load(write("breve.sequenza", kGlide));
    // Paused there (a seek past the end), it waits at its end.
    app.sound.lock()->generator.paused = true;
    standAt(96000);
    EXPECT_EQ(app.shownSequence->text, "Sequenza: breve.sequenza · fine · 0:02 / 0:02");
    EXPECT_EQ(app.statusLog, "Sequenza caricata: " + dir.file("breve.sequenza"));
    app.sound.lock()->generator.paused = false;
    standAt(96000);
    EXPECT_EQ(app.statusLog, "Sequenza terminata: breve.sequenza (di nuovo all'inizio, in pausa).");
    const SoundState::Locked s = app.sound.lock();
    EXPECT_TRUE(s->generator.paused);
    EXPECT_EQ(s->generator.sequencePlayer.position(), 0u);
    EXPECT_EQ(s->generator.mode, GeneratorMode::Sequence);
}

TEST_F(SequenceActionsTest, FaultySequenceLeavesWhatPlayed) {
    app.setFormula("432");
    test::pressLock(app);
    settleJobs(app);
    load(write("rotta.sequenza", "0  440  volume=2\n1  fine\n"));
    EXPECT_EQ(app.statusLog.rfind("Sequenza non caricata: Riga 1: ", 0), 0u) << app.statusLog;
    EXPECT_FALSE(app.shownSequence.has_value());
    EXPECT_EQ(app.sound.lock()->generator.mode, GeneratorMode::Fraction);

    load(dir.file("manca.sequenza"));
    EXPECT_EQ(app.statusLog.rfind("Sequenza non caricata: ", 0), 0u) << app.statusLog;
    EXPECT_EQ(app.sound.lock()->generator.mode, GeneratorMode::Fraction);
}

// Lines that divide by zero load with the engine's value, and the status says so as the
// direct lock would: the first such line, and how many more.
TEST_F(SequenceActionsTest, DivisionByZeroIsNotedInTheStatus) {
    const struct {
        const char* text;
        const char* note;
    } cases[] = {
        {"0 440\n1 1/0\n2 fine\n", " (Riga 2: Trigger N:0=N rilevato!)"},
        {"0 1/0\n1 3:0\n2 fine\n", " (Riga 1: Trigger N:0=N rilevato! e un'altra riga)"},
        {"0 7:0\n1 440\n2 1/0\n3 2:0\n4 fine\n", " (Riga 1: Trigger N:0=N rilevato! e altre 2 righe)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = write("zero.sequenza", c.text);
        load(path);
        EXPECT_EQ(app.statusLog, "Sequenza caricata: " + path + c.note);
        EXPECT_EQ(app.sound.lock()->generator.mode, GeneratorMode::Sequence);
    }
}

// A load names what its lines make above half the rate at the panel's rate: the first
// warning with its line, and how many more there are.
TEST_F(SequenceActionsTest, LoadSaysWhatIsHeardAboveHalfTheRate) {
    struct Case {
        std::int32_t rate;
        const char* after;
    };
    const Case cases[] = {
        {48000,
         " · Riga 2: Attenzione: l'ottava (30000 Hz) supera metà del campionamento (24000 Hz): si sente 18000 Hz. "
         "(e un altro avviso)"},
        {96000, ""},
    };
    const std::string path = write("acuta.sequenza", "0 440\n1 15000 ottava=1 fond=0\n2 20000 fond=1 ottava=0 binaurale=8000\n3 fine\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        app.sampleRateSetting = c.rate;
        load(path);
        EXPECT_EQ(app.statusLog, "Sequenza caricata: " + path + c.after);
    }
}

TEST_F(SequenceActionsTest, LockLeavesTheSequence) {
    load(write("breve.sequenza", kGlide));
    app.setFormula("432");
    test::pressLock(app);
    settleJobs(app);
    followSequence(app);
    EXPECT_FALSE(app.shownSequence.has_value());
    EXPECT_EQ(app.sound.lock()->generator.mode, GeneratorMode::Fraction);
}

TEST_F(SequenceActionsTest, OpensFromOutsideByItsExtension) {
    const std::string path = write("Da_Fuori.SEQUENZA", kGlide);
    openFileAction(app, path);
    settleJobs(app);
    EXPECT_EQ(app.statusLog, "Sequenza caricata: " + path);
    EXPECT_EQ(app.sound.lock()->generator.mode, GeneratorMode::Sequence);
}

TEST_F(SequenceActionsTest, ExportWritesItWholeAndOntoRefusesIt) {
    load(write("breve.sequenza", kGlide));
    app.exportSeconds = 10.0f;  // a sequence has its own length
    const std::string out = dir.file("sequenza.wav");
    exportAudioAction(app, returns(out));
    settleJobs(app);
    SF_INFO info{};
    SNDFILE* file = sf_open(out.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << app.statusLog;
    sf_close(file);
    EXPECT_EQ(info.frames, 96000);
    EXPECT_EQ(info.channels, 2);

    saveOntoAction(app, returns(dir.file("no.onto")));
    EXPECT_EQ(app.statusLog, "Una sequenza non si salva come .onto: il suo file .sequenza la contiene già.");
    EXPECT_FALSE(std::filesystem::exists(dir.file("no.onto")));
}

}  // namespace
}  // namespace veltrano
