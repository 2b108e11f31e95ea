// SPDX-License-Identifier: GPL-3.0-or-later
// "CARICA AUDIO", "ESPORTA AUDIO" and "USA STIMA FINE" without a window, then the same
// through the panel on a bare ImGui context.
#include "app/state/audio_file_actions.h"

#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/state/audio_actions.h"
#include "app/state/lock_actions.h"
#include "audio/audio_output.h"
#include "audiofile/sndfile_util.h"
#include "persist/onto_file.h"
#include "support/panel_harness.h"
#include "support/press_lock.h"

namespace veltrano {
namespace {

using test::TempDir;

// Builds n samples of a sine at hz with the given peak amplitude, started 1.1 radians into the
// cycle so the first sample is not zero; for example tone(440.0, 0.5, 44100, 88200) is two seconds
// of 440 Hz.
std::vector<float> tone(double hz, double amplitude, int rate, std::size_t n) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        v[i] = static_cast<float>(amplitude * std::sin(2.0 * 3.141592653589793 * hz * static_cast<double>(i) / rate + 1.1));
    }
    return v;
}

// The lambda keeps its own copy of path, so the returned chooser stays valid after the argument
// goes away and hands back the same path each time it is called, with no dialog.
PathChooser chosen(const std::string& path) {
    return [path] { return std::optional<std::string>(path); };
}

// A chooser that must not open.
PathChooser never() {
    // Even when called it returns an empty optional, which the actions read as a cancelled choice,
    // so a wrongly opened chooser fails the test without changing the state any further.
    return [] {
        ADD_FAILURE() << "the chooser opened";
        return std::optional<std::string>();
    };
}

// from_chars stops at the first character that cannot belong to a number, so "440.0000 ± 0.01"
// reads as 440.0; text that does not start with a number leaves 0.0.
double parsed(const std::string& text) {
    double value = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// A snapshot of what a load may change: the panel texts, the generator's mode, its trace samples
// and its rate.
struct PanelTexts {
    std::string numerator, denominator, frequency, formula, fine, fineDecimal, status;
    GeneratorMode mode = GeneratorMode::Idle;
    std::vector<float> trace;
    std::uint64_t rate = 0;
};

// One sound lock is held while the whole snapshot is built, so mode, trace and rate are read
// together.
PanelTexts textsOf(AppState& app) {
    const SoundState::Locked s = app.sound.lock();
    return {app.numeratorText, app.denominatorText, app.frequencyText, app.formula(), app.fineEstimateText,
            app.fineFrequencyText, app.statusLog, s->generator.mode, s->generator.trace.samples(), s->generator.sampleRate};
}

// The status line is left out: a refused or failed load is expected to change it while every other
// field matches.
void expectSame(const PanelTexts& a, const PanelTexts& b) {
    EXPECT_EQ(a.numerator, b.numerator);
    EXPECT_EQ(a.denominator, b.denominator);
    EXPECT_EQ(a.frequency, b.frequency);
    EXPECT_EQ(a.formula, b.formula);
    EXPECT_EQ(a.fine, b.fine);
    EXPECT_EQ(a.fineDecimal, b.fineDecimal);
    EXPECT_EQ(a.mode, b.mode);
    EXPECT_EQ(a.trace, b.trace);
    EXPECT_EQ(a.rate, b.rate);
}

// The fixed seed 7 gives the same noise on every run, so the "no tone" expectation for it is
// repeatable.
std::vector<float> whiteNoise(std::size_t n) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    std::vector<float> v(n);
    for (float& x : v) x = uniform(rng);
    return v;
}

// A file and the same capture: the same trace, texts and fine figure. Until the fine figure
// is ready the frequency line says "Misura in corso..." and the rough DFT bin is a small
// line of its own, marked as rough; then the fine figure (with its ±) is the frequency line
// and the bin goes. The formula field gets the fine figure, or stays as it was when there is
// no tone (and the status line says so).
TEST(LoadAudio, AFileBecomesTheTraceExactlyAsTheSameCaptureWould) {
    struct Case {
        const char* name;
        int rate;
        std::vector<float> samples;
        const char* fineStart;  // how the fine estimate's text begins
        double hz;              // the tone the formula field gets; 0: none
    };
    // low.wav is 9000 samples of a faint tone, so just the fine line's prefix is checked;
    // deep.wav's 9 Hz is expected to be reported as out of band.
    const Case cases[] = {
        {"tone.wav", 44100, tone(440.0, 0.5, 44100, 88200), "Stima fine: 440.0000", 440.0},
        {"between.wav", 48000, tone(440.25, 0.5, 48000, 48000), "Stima fine: 440.2", 440.25},
        // Its figure, cut to two digits of a tiny uncertainty, may read 299.99999999997.
        {"low.wav", 48000, tone(300.0, 0.02, 48000, 9000), "Stima fine: ", 300.0},
        {"silence.wav", 48000, std::vector<float>(48000, 0.0f), "Stima fine: Nessun tono rilevato", 0.0},
        {"noise.wav", 48000, whiteNoise(48000), "Stima fine: Nessun tono rilevato", 0.0},
        {"deep.wav", 48000, tone(9.0, 0.5, 48000, 48000), "Stima fine: Tono fuori banda", 0.0},
    };
    TempDir tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written as 32-bit float so the file holds exactly the samples the capture path receives
        // below.
        ASSERT_TRUE(test::writeFloats(tmp.file(c.name), SF_FORMAT_WAV | SF_FORMAT_FLOAT, c.rate, 1, c.samples));
        AppState loaded;
        loadAudioAction(loaded, chosen(tmp.file(c.name)));
        // Only the load job is awaited and its result handed over; the fine measurement is still
        // pending, which is why the frequency line reads kMeasuringText and the rough DFT line is
        // shown next.
        loaded.jobs.load.wait();
        finishLoad(loaded);
        EXPECT_EQ(loaded.frequencyText, kMeasuringText);
        EXPECT_EQ(loaded.roughEstimateText.rfind("Stima DFT grezza (bin da ", 0), 0u) << loaded.roughEstimateText;
        // Runs the remaining jobs to the end; once the fine figure is in, the rough line is
        // cleared.
        settleJobs(loaded);
        EXPECT_EQ(loaded.roughEstimateText, "");
        const bool measured = c.hz > 0.0;
        // For silence this reads "Stima fine: Nessun tono rilevato nella traccia, la formula resta
        // invariata."
        const std::string noTone = std::string(c.fineStart) + " nella traccia, la formula resta invariata.";
        EXPECT_EQ(loaded.statusLog, measured ? "File audio caricato: " + tmp.file(c.name) : noTone);
        EXPECT_EQ(loaded.sampleRateSetting, c.rate);
        EXPECT_EQ(loaded.fineEstimateText.rfind(c.fineStart, 0), 0u) << loaded.fineEstimateText;
        EXPECT_EQ(loaded.fineFrequencyText.empty(), !measured);
        EXPECT_TRUE(fineEstimateShown(loaded));
        if (measured) {
            // The fine figure first, as the fine line has it, without its unit.
            EXPECT_EQ(loaded.frequencyText.rfind(loaded.fineFrequencyText + " \u00b1 ", 0), 0u) << loaded.frequencyText;
            // Skipping the figure and its space leaves "± ...", which must occur in the fine line,
            // so both lines show the same uncertainty.
            EXPECT_NE(loaded.fineEstimateText.find(loaded.frequencyText.substr(loaded.fineFrequencyText.size() + 1)),
                      std::string::npos);
        } else {
            // With no tone the frequency line is the fine line's text without its "Stima fine: "
            // prefix.
            EXPECT_EQ("Stima fine: " + loaded.frequencyText, loaded.fineEstimateText);
        }
        if (measured) {
            EXPECT_EQ(loaded.formula(), loaded.fineFrequencyText);
            // Cut to the uncertainty's decimals: within three of the uncertainties shown.
            const std::size_t plusMinus = loaded.fineEstimateText.find("\u00b1 ");
            ASSERT_NE(plusMinus, std::string::npos) << loaded.fineEstimateText;
            const double uncertainty = parsed(loaded.fineEstimateText.substr(plusMinus + 3));
            EXPECT_GT(uncertainty, 0.0) << loaded.fineEstimateText;
            // The formula's figure is cut to the uncertainty's decimals, so it must land within
            // three uncertainties of the tone.
            EXPECT_NEAR(parsed(loaded.formula()), c.hz, 3.0 * uncertainty) << loaded.formula();
        } else {
            // The formula keeps the text a fresh AppState starts with.
            EXPECT_EQ(loaded.formula(), "432 * Phi / rad2");
        }

        // The same samples pushed into the capture buffer at the same rate; after
        // stopCaptureAndLoad everything but the status line must match the file load.
        AppState captured;
        captured.sampleRateSetting = c.rate;
        captured.sound.lock()->input.sampleRate = static_cast<std::uint64_t>(c.rate);
        for (float x : c.samples) captured.sound.lock()->input.captured.push(x);
        stopCaptureAndLoad(captured);
        settleJobs(captured);
        EXPECT_EQ(captured.statusLog, measured ? "Input reale catturato nel Generatore!" : noTone);
        expectSame(textsOf(loaded), textsOf(captured));
    }
}

// A file (or a capture) of NaN and infinities has no estimate: the panel says so instead of
// naming the DFT's lowest bin.
TEST(LoadAudio, NoFiniteSampleSaysSoInsteadOfAnEstimate) {
    TempDir tmp;
    // Every sample is NaN except one infinity, so not one finite sample remains.
    std::vector<float> samples(48000, std::numeric_limits<float>::quiet_NaN());
    samples[7] = std::numeric_limits<float>::infinity();
    ASSERT_TRUE(test::writeFloats(tmp.file("nan.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1, samples));
    AppState loaded;
    loadAudioAction(loaded, chosen(tmp.file("nan.wav")));
    settleJobs(loaded);
    EXPECT_EQ(loaded.frequencyText, "nessun campione valido");
    AppState captured;
    captured.sound.lock()->input.sampleRate = 48000;
    for (float x : samples) captured.sound.lock()->input.captured.push(x);
    stopCaptureAndLoad(captured);
    settleJobs(captured);
    EXPECT_EQ(captured.frequencyText, "nessun campione valido");
}

TEST(LoadAudio, UnreadableFileChangesNothingButTheStatusLine) {
    TempDir tmp;
    // A text file that begins with "RIFF" but holds no audio.
    std::ofstream(tmp.file("note.wav")) << "RIFF ma non davvero\n";
    ASSERT_TRUE(test::writeFloats(tmp.file("tone.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1,
                                  tone(440.0, 0.5, 48000, 48000)));
    AppState app;
    loadAudioAction(app, chosen(tmp.file("tone.wav")));
    // A good load first, so there is a trace and a set of texts that the failed loads must leave
    // alone.
    settleJobs(app);
    // Set after the load, so the checks below also show that a failed load does not rewrite the
    // formula.
    app.setFormula("1/3");
    const PanelTexts before = textsOf(app);
    // The empty name is expected to get the message about a folder rather than the one about an
    // unknown or damaged format.
    const std::pair<std::string, std::string> cases[] = {
        {"note.wav", "File audio non leggibile: formato sconosciuto, file vuoto o danneggiato."},
        {"missing.flac", "File audio non leggibile: formato sconosciuto, file vuoto o danneggiato."},
        {"", "File audio non leggibile: serve un file regolare, non una cartella, una pipe o un dispositivo."},
    };
    for (const auto& [name, message] : cases) {
        SCOPED_TRACE(name);
        loadAudioAction(app, chosen(tmp.file(name)));
        settleJobs(app);
        expectSame(textsOf(app), before);
        EXPECT_EQ(app.statusLog, message);
    }
    app.statusLog = "invariato";
    // An empty optional is a cancelled chooser: nothing changes, not even the status line.
    loadAudioAction(app, [] { return std::optional<std::string>(); });  // cancelled
    expectSame(textsOf(app), before);
    EXPECT_EQ(app.statusLog, "invariato");
}

// A file at a rate the tool cannot play is refused with its rate named, and the window
// keeps the trace it had; 1 and 384000 Hz load at their own rate.
TEST(LoadAudio, RatesOutsideTheToolsBoundsAreRefusedAndChangeNothing) {
    struct Case {
        std::uint32_t rate;
        bool accepted;
    };
    // Both ends of 1..384000 Hz, the values just outside them, and the largest 32-bit signed rate.
    const Case cases[] = {{0, false}, {1, true}, {384000, true}, {384001, false}, {2147483647, false}};
    TempDir tmp;
    ASSERT_TRUE(test::writeFloats(tmp.file("tone.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1,
                                  tone(440.0, 0.5, 48000, 48000)));
    // Read back as floats these are 0, 16384/32768 = 0.5, -0.5 and 8192/32768 = 0.25, as checked
    // for an accepted rate.
    const std::vector<std::int16_t> samples = {0, 16384, -16384, 8192};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        ASSERT_TRUE(test::writeWav16Bytes(tmp.file("r.wav"), c.rate, 1, samples));
        AppState app;
        // Each case starts from a 48000 Hz trace, so a refusal can be seen keeping that trace and
        // sampleRateSetting 48000.
        loadAudioAction(app, chosen(tmp.file("tone.wav")));
        settleJobs(app);
        const PanelTexts before = textsOf(app);
        loadAudioAction(app, chosen(tmp.file("r.wav")));
        settleJobs(app);
        if (!c.accepted) {
            expectSame(textsOf(app), before);
            EXPECT_EQ(app.sampleRateSetting, 48000);
            EXPECT_EQ(app.statusLog, "File audio non accettato: campionamento di " + std::to_string(c.rate) +
                                         " Hz fuori dai limiti (1..384000 Hz).");
            continue;
        }
        const PanelTexts after = textsOf(app);
        EXPECT_EQ(after.mode, GeneratorMode::Trace);
        EXPECT_EQ(after.rate, c.rate);
        // An accepted file's own rate becomes the sample rate setting.
        EXPECT_EQ(app.sampleRateSetting, static_cast<std::int32_t>(c.rate));
        EXPECT_EQ(after.trace, (std::vector<float>{0.0f, 0.5f, -0.5f, 0.25f}));
    }
}

TEST(FineEstimate, UseWritesTheDecimalReadyToLockAndGoesWithTheTrace) {
    TempDir tmp;
    ASSERT_TRUE(test::writeFloats(tmp.file("t.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1,
                                  tone(1234.5678, 0.5, 48000, 96000)));
    AppState app;
    loadAudioAction(app, chosen(tmp.file("t.wav")));
    settleJobs(app);
    // Typed over meanwhile: the button writes the figure again.
    app.setFormula("1");
    useFineEstimate(app);
    EXPECT_EQ(app.formula(), app.fineFrequencyText);
    EXPECT_EQ(app.statusLog, "Stima fine scritta nella formula: pronta per l'aggancio.");
    // Locking the written decimal gives a frequency within 1e-4 Hz of the tone, so the decimal
    // keeps enough digits.
    test::pressLock(app);
    EXPECT_EQ(app.sound.lock()->generator.mode, GeneratorMode::Fraction);
    EXPECT_NEAR(parsed(app.frequencyText), 1234.5678, 1e-4) << app.frequencyText;
    // The lock replaced the trace: its fine estimate is no longer offered.
    EXPECT_FALSE(fineEstimateShown(app));
    // With the trace replaced by the lock, the button writes nothing and "7" stays.
    app.setFormula("7");
    useFineEstimate(app);
    EXPECT_EQ(app.formula(), "7");

    // What the user types while the measurement runs stays.
    loadAudioAction(app, chosen(tmp.file("t.wav")));
    // The load is handed over by one frameTick while the fine measurement is still running.
    app.jobs.load.wait();
    frameTick(app);
    ASSERT_EQ(app.fineEstimateText, kMeasuringText);
    app.setFormula("999");
    // The measurement then finishes and fills the fine figure, but does not overwrite "999".
    settleJobs(app);
    EXPECT_FALSE(app.fineFrequencyText.empty());
    EXPECT_EQ(app.formula(), "999");
}

// The trace that plays stays the mix; the figure comes from the strongest of the mix and
// each channel apart, and the panel names the channel when it is not the mix.
TEST(FineEstimate, AStereoFileIsMeasuredOnItsStrongestChannel) {
    const std::vector<float> la = tone(440.0, 0.5, 48000, 48000);
    const std::vector<float> hiss = whiteNoise(48000);
    const struct {
        const char* name;
        std::vector<float> left, right;
        const char* channel;  // the end of the estimate's text
    } cases[] = {
        {"opposite polarity mixes to silence", la, [&] {
             std::vector<float> v(la);
             for (float& x : v) x = -x;
             return v;
         }(), " (canale sinistro)"},
        {"the tone on the right, noise on the left", hiss, la, " (canale destro)"},
        {"the same in both", la, la, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        std::vector<float> interleaved;
        // Interleaved left, then right, per frame, as a stereo file stores them.
        for (std::size_t i = 0; i < c.left.size(); ++i) {
            interleaved.push_back(c.left[i]);
            interleaved.push_back(c.right[i]);
        }
        ASSERT_TRUE(test::writeFloats(tmp.file("s.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 2, interleaved));
        AppState app;
        loadAudioAction(app, chosen(tmp.file("s.wav")));
        settleJobs(app);
        ASSERT_EQ(app.fineEstimateText.rfind("Stima fine: 440.0000", 0), 0u) << app.fineEstimateText;
        const std::string end = c.channel;
        // Compares the last end.size() characters; std::min keeps substr from starting before the
        // text when the text is shorter than end, and an empty end compares equal to an empty
        // tail.
        EXPECT_EQ(app.fineEstimateText.substr(app.fineEstimateText.size() - std::min(end.size(), app.fineEstimateText.size())), end)
            << app.fineEstimateText;
        // A channel is named just when the measuring channel is not the mix.
        EXPECT_EQ(app.fineEstimateText.find("(canale", 0) != std::string::npos, !end.empty()) << app.fineEstimateText;
        EXPECT_NEAR(parsed(app.fineFrequencyText), 440.0, 1e-6);
        // What plays is the mix, and the channels are let go once measured.
        const std::vector<float> played = app.sound.lock()->generator.trace.samples();
        ASSERT_EQ(played.size(), c.left.size());
        // The mix is the average of the two channels.
        EXPECT_FLOAT_EQ(played[100], 0.5f * (c.left[100] + c.right[100]));
        // The channels kept for measuring are released once the measurement is done.
        EXPECT_EQ(app.traceChannels, nullptr);
    }
}

// An .onto holding a trace is measured like an audio file; one holding a lock clears the estimate.
TEST(FineEstimate, OntoLoadMeasuresATraceAndClearsItForALock) {
    TempDir tmp;
    GeneratorState trace;
    // 523.25 Hz at 32000 Hz for two seconds.
    trace.loadTrace(tone(523.25, 0.4, 32000, 64000), 32000);
    ASSERT_EQ(writeOntoFile(tmp.file("t.onto"), trace), SaveOutcome::Saved);
    GeneratorState lock;
    lock.lockToFraction(BigInt(432), BigInt(1), 48000, GeneratorSource::DirectLock);
    ASSERT_EQ(writeOntoFile(tmp.file("l.onto"), lock), SaveOutcome::Saved);

    AppState app;
    loadOntoAction(app, chosen(tmp.file("t.onto")));
    settleJobs(app);
    ASSERT_EQ(app.fineEstimateText.rfind("Stima fine: ", 0), 0u) << app.fineEstimateText;
    // substr(12) skips the twelve characters of "Stima fine: ".
    EXPECT_NEAR(parsed(app.fineEstimateText.substr(12)), 523.25, 1e-9) << app.fineEstimateText;
    EXPECT_TRUE(fineEstimateShown(app));
    loadOntoAction(app, chosen(tmp.file("l.onto")));
    settleJobs(app);
    EXPECT_EQ(app.fineEstimateText, "");
    EXPECT_EQ(app.fineFrequencyText, "");
    EXPECT_FALSE(fineEstimateShown(app));
}

// The 16-bit samples the sound output would receive for the same lock and settings.
std::vector<std::int16_t> outputSamples(AppState& app, std::size_t frames) {
    const SoundState::Locked s = app.sound.lock();
    const GeneratorState& from = s->generator;
    GeneratorState g;
    g.lockToFraction(from.numerator, from.denominator, from.sampleRate, GeneratorSource::DirectLock);
    g.gainFundamental = from.gainFundamental;
    g.gainOctave = from.gainOctave;
    g.gainFifth = from.gainFifth;
    g.gainPhi = from.gainPhi;
    g.phiRatio = from.phiRatio;
    g.binauralDeltaHz = from.binauralDeltaHz;
    std::vector<std::int16_t> out(2 * frames);
    fillStereoBuffer(g, s->output.volume, out.data(), frames);
    return out;
}

struct Export : testing::Test {
    TempDir tmp;
    AppState app;

    // Fails the test unless the formula locks to a fraction.
    void lock(const char* formula) {
        app.setFormula(formula);
        test::pressLock(app);
        ASSERT_EQ(app.sound.lock()->generator.mode, GeneratorMode::Fraction);
    }
    // finishAudioExport is expected to end the export and publish its status before returning.
    void exportTo(const std::string& name) {
        exportAudioAction(app, chosen(tmp.file(name)));
        finishAudioExport(app);
    }
};

TEST_F(Export, WritesWhatTheOutputPlaysFromTheWorkersOwnCopy) {
    lock("1000/3");
    app.sound.lock()->generator.gainOctave = 0.4f;
    app.sound.lock()->generator.gainPhi = 0.3f;
    app.sound.lock()->generator.binauralDeltaHz = 4.5f;
    app.sound.lock()->output.volume = 0.8f;
    app.exportSeconds = 0.5f;
    // 0.5 seconds at the lock's 48000 Hz is 24000 frames, taken before the press so it reflects
    // the settings of the press.
    const std::vector<std::int16_t> expected = outputSamples(app, 24000);
    exportAudioAction(app, chosen(tmp.file("x.wav")));
    EXPECT_EQ(app.statusLog, "Esportazione audio in corso: " + tmp.file("x.wav"));
    // The frame goes on with the generator meanwhile; the file keeps the settings of the press.
    app.sound.lock()->generator.gainOctave = 0.0f;
    app.sound.lock()->output.volume = 0.1f;
    app.sound.lock()->generator.nextSample();
    finishAudioExport(app);
    EXPECT_FALSE(audioExportRunning(app));
    EXPECT_EQ(app.statusLog, "File audio esportato: " + tmp.file("x.wav"));
    SF_INFO info{};
    EXPECT_EQ(test::readInterleaved<std::int16_t>(tmp.file("x.wav"), info), expected);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
}

TEST_F(Export, LoopAndFormatFollowTheCheckBoxAndTheName) {
    struct Case {
        const char* formula;
        bool loop;
        const char* name;
        int format;
        sf_count_t frames;
    };
    // With the loop box the length is one exact period: 432/48000 = 9/1000, so 1000 frames hold
    // nine cycles, and (1000/3)/48000 = 1/144 gives 144 frames; without it, 0.25 s at 48000 Hz is
    // 12000 frames, and the .ogg name still gives WAV.
    const Case cases[] = {
        {"432", true, "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1000},
        {"1000/3", true, "b.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 144},
        {"432", false, "c.FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 12000},
        {"432", false, "d.ogg", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 12000},
        {"432", false, "e.Flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 12000},
    };
    app.exportSeconds = 0.25f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lock(c.formula);
        app.exportLoop = c.loop;
        exportTo(c.name);
        EXPECT_EQ(app.statusLog, "File audio esportato: " + tmp.file(c.name));
        SF_INFO info{};
        test::readInterleaved<float>(tmp.file(c.name), info);
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(info.frames, c.frames);
    }
}

// The format goes by the name's last extension in any case; a folder's name, a longer or
// shorter extension and a hidden file called ".flac" do not make FLAC.
TEST(ExportFormat, FlacByTheNamesExtensionInAnyCase) {
    // Names that must give FLAC, and near misses that must fall back to 16-bit WAV.
    const std::pair<const char*, AudioFormat> cases[] = {
        {"a.flac", AudioFormat::Flac},          {"a.FLAC", AudioFormat::Flac},
        {"a.Flac", AudioFormat::Flac},          {"/tmp/x/a.fLaC", AudioFormat::Flac},
        {"a.wav", AudioFormat::Wav16},          {"a.flac.wav", AudioFormat::Wav16},
        {"a.flacc", AudioFormat::Wav16},        {"a.lac", AudioFormat::Wav16},
        {"musica.flac/a.wav", AudioFormat::Wav16}, {".flac", AudioFormat::Wav16},
        {"a", AudioFormat::Wav16},
    };
    for (const auto& [path, format] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(audioFormatForPath(path), format);
    }
}

TEST_F(Export, ATraceExportsItsSamplesAtItsRate) {
    // 2205 frames at 22050 Hz is a tenth of a second.
    const std::vector<float> samples = tone(250.0, 0.5, 22050, 2205);
    ASSERT_TRUE(test::writeFloats(tmp.file("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 22050, 1, samples));
    loadAudioAction(app, chosen(tmp.file("in.wav")));
    settleJobs(app);
    // With a trace loaded, the loop box still gives the trace's own length, 2205 frames, at its
    // own rate.
    app.exportLoop = true;
    app.sound.lock()->output.volume = 1.0f;
    exportTo("out.wav");
    SF_INFO info{};
    const std::vector<float> written = test::readInterleaved<float>(tmp.file("out.wav"), info);
    EXPECT_EQ(info.samplerate, 22050);
    ASSERT_EQ(info.frames, 2205);
    // Every hundredth sample of the left channel (the even indexes of the stereo file) is
    // compared; 1e-4 allows for 16-bit rounding.
    for (std::size_t i = 0; i < samples.size(); i += 100) EXPECT_NEAR(written[2 * i], samples[i], 1e-4) << i;  // 16 bits
}

TEST_F(Export, RefusalsComeBeforeTheChooserAndFailuresAfterIt) {
    // With nothing locked, the refusal comes before the chooser opens.
    exportAudioAction(app, never());
    EXPECT_EQ(app.statusLog, "Nessun tono agganciato: niente da esportare.");
    lock("432");
    // A 3 Hz binaural offset cannot make an exact loop, so the looped export is refused before the
    // chooser.
    app.sound.lock()->generator.binauralDeltaHz = 3.0f;
    app.exportLoop = true;
    exportAudioAction(app, never());
    EXPECT_EQ(app.statusLog.rfind("Anello impossibile: lo scarto binaurale di 3.00 Hz", 0), 0u) << app.statusLog;
    // The phi formula's exact period is too long for a loop, and that too is refused before the
    // chooser.
    lock("432 * Phi / rad2");
    app.sound.lock()->generator.binauralDeltaHz = 0.0f;
    exportAudioAction(app, never());
    EXPECT_EQ(app.statusLog.rfind("Anello rifiutato: il periodo esatto del flusso dura ", 0), 0u);
    app.exportLoop = false;
    // Looping is off, so the chooser is reached and the write into a missing folder fails
    // afterwards.
    exportTo("no/such/folder.wav");
    EXPECT_EQ(app.statusLog, "Errore scrittura file audio: " + tmp.file("no/such/folder.wav") + ": la cartella non esiste.");
    app.statusLog = "invariato";
    exportAudioAction(app, [] { return std::optional<std::string>(); });
    EXPECT_FALSE(audioExportRunning(app));
    EXPECT_EQ(app.statusLog, "invariato");
}

TEST_F(Export, ProgressShowsOnlyAfterASecondAndPollingHandsTheResultBack) {
    lock("432");
    app.exportSeconds = 60.0f;
    exportAudioAction(app, chosen(tmp.file("long.wav")));
    ASSERT_TRUE(audioExportRunning(app));
    const auto now = std::chrono::steady_clock::now();
    // Less than a second after the start, no progress is offered.
    EXPECT_FALSE(audioExportProgress(app, now).has_value());
    const std::optional<double> later = audioExportProgress(app, now + std::chrono::seconds(2));
    ASSERT_TRUE(later.has_value());
    EXPECT_GE(*later, 0.0);
    EXPECT_LE(*later, 1.0);
    // A second press while it runs starts nothing.
    exportAudioAction(app, never());
    // Polls the way the frame does until the worker's result is handed back.
    while (audioExportRunning(app)) {
        frameTick(app);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(app.statusLog, "File audio esportato: " + tmp.file("long.wav"));
    // Once finished, there is no progress to show.
    EXPECT_FALSE(audioExportProgress(app, now + std::chrono::seconds(2)).has_value());
}

// "ANNULLA ESPORTAZIONE" and closing the window both stop a long export at its next chunk:
// neither the file nor its temporary is left in the folder.
TEST_F(Export, CancelledOrClosedExportLeavesNoFile) {
    for (const bool closing : {false, true}) {
        SCOPED_TRACE(closing ? "closing" : "cancel");
        auto state = std::make_unique<AppState>();
        state->setFormula("432");
        test::pressLock(*state);
        // 86400 s is a whole day of audio.
        state->exportSeconds = 86400.0f;  // about 16 GB: never finished in a test
        exportAudioAction(*state, chosen(tmp.file("lungo.wav")));
        ASSERT_TRUE(audioExportRunning(*state));
        while (state->jobs.audioExport.progress() <= 0.0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (closing) {
            // Destroying the AppState is what closing the window does; its teardown must stop the
            // export and remove what it wrote.
            state.reset();
        } else {
            cancelAudioExport(*state);
            EXPECT_EQ(state->statusLog, "Annullamento dell'esportazione in corso...");
            settleJobs(*state);
            EXPECT_FALSE(audioExportRunning(*state));
            EXPECT_EQ(state->statusLog, "Esportazione audio annullata: nessun file scritto.");
        }
        // Checked after both the cancel and the close.
        EXPECT_TRUE(std::filesystem::is_empty(tmp.path)) << "a file or a temporary was left";
    }
}

struct AudioFilePanel : testing::Test, PanelHarness {
    TempDir tmp;

    // Writes p.wav, loads it, runs the jobs to the end and draws a frame so the panel shows the
    // result.
    void load(const std::vector<float>& samples) {
        ASSERT_TRUE(test::writeFloats(tmp.file("p.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1, samples));
        loadAudioAction(*app, chosen(tmp.file("p.wav")));
        settleJobs(*app);
        frame();
    }
};

TEST_F(AudioFilePanel, StatePanelShowsTheFineEstimateAndItsButtonWritesIt) {
    EXPECT_NE(find("ESPORTA AUDIO"), nullptr);
    EXPECT_NE(find("CARICA AUDIO"), nullptr);
    EXPECT_NE(find("Ciclo esatto"), nullptr);
    // Before any load there is no fine estimate, so its button is not drawn.
    EXPECT_EQ(find("USA STIMA FINE"), nullptr);
    load(tone(440.0, 0.5, 48000, 48000));
    const std::string shown = frameText();
    EXPECT_NE(shown.find(app->fineEstimateText), std::string::npos) << shown;
    EXPECT_EQ(app->fineEstimateText.rfind("Stima fine: 440.0000", 0), 0u);
    EXPECT_NE(shown.find("Frequenza / Stato:  " + app->frequencyText), std::string::npos);
    ASSERT_TRUE(click("USA STIMA FINE"));
    EXPECT_EQ(app->formula(), app->fineFrequencyText);
}

TEST_F(AudioFilePanel, TheMeasurementsWarningStandsUnderTheEstimate) {
    // Two seconds of 16-bit 480 Hz: the rounding repeats with the period.
    std::vector<float> quantised = tone(480.0, 0.35, 48000, 96000);
    ASSERT_TRUE(test::writeFloats(tmp.file("q.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, quantised));
    loadAudioAction(*app, chosen(tmp.file("q.wav")));
    settleJobs(*app);
    frame();
    EXPECT_EQ(app->fineWarningText, kQuantisedPeriodicWarning);
    EXPECT_NE(frameText().find(kQuantisedPeriodicWarning), std::string::npos);
    EXPECT_NE(find("Avviso"), nullptr);

    // A float tone loaded after it clears the warning and its heading.
    load(tone(440.0, 0.5, 48000, 48000));
    EXPECT_EQ(app->fineWarningText, "");
    EXPECT_EQ(find("Avviso"), nullptr);
}

TEST_F(AudioFilePanel, NoFineFigureLeavesTheButtonDisabled) {
    load(std::vector<float>(48000, 0.0f));
    EXPECT_NE(frameText().find("Stima fine: Nessun tono rilevato"), std::string::npos);
    const std::string formula = app->formula();
    // The button is drawn but disabled: the click finds it, yet the formula is unchanged.
    ASSERT_TRUE(click("USA STIMA FINE"));
    EXPECT_EQ(app->formula(), formula);
}

TEST_F(AudioFilePanel, ExportButtonIsDisabledWhileAnExportRuns) {
    app->setFormula("432");
    test::pressLock(*app);
    app->exportSeconds = 30.0f;
    // 30 s keeps the export running across the frame drawn below.
    exportAudioAction(*app, chosen(tmp.file("e.wav")));
    frame();
    // Pressing the disabled button must not open a chooser (it would block the test).
    ASSERT_TRUE(click("ESPORTA AUDIO"));
    ASSERT_NE(find("ANNULLA ESPORTAZIONE"), nullptr);
    finishAudioExport(*app);
    EXPECT_EQ(app->statusLog, "File audio esportato: " + tmp.file("e.wav"));
    frame();
    // With the export done, the cancel button goes away.
    EXPECT_EQ(find("ANNULLA ESPORTAZIONE"), nullptr);
}

}  // namespace
}  // namespace veltrano
