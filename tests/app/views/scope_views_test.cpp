// SPDX-License-Identifier: GPL-3.0-or-later
// The strobe and spectrum views through the real frame on a bare ImGui context: the switch
// and its regions, what the strobe says without input, its drift against a locked tone and
// against the nearest note, and the spectrum of the input, a trace and a locked tone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <utility>
#include <string>
#include <vector>

#include "app/state/view_actions.h"
#include "support/panel_harness.h"

namespace veltrano {
namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;
constexpr double kRate = 48000.0;

struct ScopeViews : testing::Test, PanelHarness {
    std::uint64_t captured = 0;

    void click(const std::string& name) { ASSERT_TRUE(PanelHarness::click(name)) << name; }

    bool hasRegion(const std::string& name) const {
        for (const TrailEntry& e : trail.entries) {
            if (e.name == name && e.kind == "region") return true;
        }
        return false;
    }

    // `seconds` more of a sine at hz into a running capture, continuing its phase.
    void record(double hz, double seconds) {
        const SoundState::Locked s = app->sound.lock();
        s->input.recording = true;
        s->input.sampleRate = static_cast<std::uint64_t>(kRate);
        const auto n = static_cast<std::uint64_t>(seconds * kRate);
        for (std::uint64_t k = 0; k < n; ++k, ++captured) {
            s->input.captured.push(static_cast<float>(0.5 * std::sin(kTwoPi * hz * static_cast<double>(captured) / kRate)));
        }
    }

    void lockTone(long hz) {
        app->sound.lock()->generator.lockToFraction(BigInt(hz), BigInt(1), static_cast<std::uint64_t>(kRate),
                                                     GeneratorSource::DirectLock);
        frame();  // the panel grows by the lock's lines: the next click finds the switch where it now is
    }

    // The summary's source and its peak's frequency: "Input: picco 440.99999 Hz ± ...".
    std::pair<std::string, double> peak() const {
        const std::string summary = spectrumSummary(*app);
        const std::size_t at = summary.find(": picco ");
        if (at == std::string::npos) return {summary, 0.0};
        return {summary.substr(0, at), std::strtod(summary.c_str() + at + 8, nullptr)};
    }

    // Lets the spectrum job in flight finish and applies it, as a later frame does.
    void settleViews() {
        for (int i = 0; i < 4; ++i) {
            app->views.spectrumJob.wait();
            frame();
        }
    }
};

TEST_F(ScopeViews, SwitchChangesTheRegionAndShowsTheZoomOnlyForTheSpectrum) {
    const struct {
        const char* button;
        ScopeView view;
        const char* region;
        bool zoom;
    } cases[] = {
        {"Strobo", ScopeView::Strobe, "Strobo", false},
        {"Spettro", ScopeView::Spectrum, "Spettro", true},
        {"Oscilloscopio", ScopeView::Oscilloscope, "PannelloOscilloscopio", false},
    };
    for (const char* label : kScopeViewLabels) EXPECT_NE(find(label), nullptr) << label;
    EXPECT_TRUE(hasRegion("PannelloOscilloscopio"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        click(c.button);
        EXPECT_EQ(app->scopeView, c.view);
        for (const char* other : {"PannelloOscilloscopio", "Strobo", "Spettro"}) {
            EXPECT_EQ(hasRegion(other), std::string(other) == c.region) << other;
        }
        EXPECT_EQ(find(kSpectrumZoomLabel) != nullptr, c.zoom);
    }
}

TEST_F(ScopeViews, StrobeAsksForTheInputWhileNotRecording) {
    lockTone(440);
    click("Strobo");
    EXPECT_NE(frameText().find(kStrobeNeedsInput), std::string::npos);
    EXPECT_FALSE(app->views.strobe[0].valid);
}

// Against a locked 440 Hz the bands run right for 440.5 Hz and left for 439.5 Hz, half a
// cycle per second, and stand for 440 Hz; every row reads, and the partials a pure sine
// lacks are named absent.
TEST_F(ScopeViews, StrobeDriftsAgainstTheLockedTone) {
    const struct {
        double input;
        double drift;
    } cases[] = {{440.5, 0.5}, {439.5, -0.5}, {440.0, 0.0}};
    lockTone(440);
    click("Strobo");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        record(c.input, 0.5);
        frame();
        record(c.input, 0.25);
        frame();
        EXPECT_EQ(app->views.strobeReference, "tono bloccato (440.000 Hz)");
        for (const StrobeReading& row : app->views.strobe) EXPECT_TRUE(row.valid);
        EXPECT_NEAR(app->views.strobe[0].drift, c.drift, 0.01);
        EXPECT_NE(strobeSummary(*app).find("deriva " + strobeDriftText(c.drift, 440.0).substr(0, 5)), std::string::npos)
            << strobeSummary(*app);
        // A pure sine has no x2 and no x4: those rows say so instead of standing blank.
        const std::string text = frameText();
        std::size_t absent = 0;
        for (std::size_t at = text.find(kStrobeAbsent); at != std::string::npos; at = text.find(kStrobeAbsent, at + 1)) {
            ++absent;
        }
        EXPECT_EQ(absent, 2u) << text;
    }
}

// With nothing locked the strobe turns against the note nearest the input, at the panel's La4.
TEST_F(ScopeViews, StrobeDriftsAgainstTheNearestNote) {
    const struct {
        double referenceHz;
        const char* reference;
        double drift;
    } cases[] = {{440.0, "La4 (440.000 Hz)", 1.0}, {442.0, "La4 (442.000 Hz)", -1.0}};
    click("Strobo");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        app->referenceHz = c.referenceHz;
        app->views.inputHz = 0.0;
        for (int i = 0; i < 3 && app->views.strobeReference != c.reference; ++i) {
            record(441.0, 0.5);
            app->views.lastLiveStart = {};
            frame();
            settleViews();
        }
        record(441.0, 0.25);
        frame();
        EXPECT_EQ(app->views.strobeReference, c.reference);
        EXPECT_NEAR(app->views.strobe[0].drift, c.drift, 0.01);
    }
}

TEST_F(ScopeViews, SpectrumMarksThePeakOfWhatIsHeard) {
    click("Spettro");
    EXPECT_FALSE(app->views.spectrum.has_value());

    record(441.0, 1.0);
    frame();
    settleViews();
    EXPECT_EQ(peak().first, "Input");
    EXPECT_NEAR(peak().second, 441.0, 1e-6);
    EXPECT_NE(frameText().find("Picco: 440.9999"), std::string::npos) << "the title shows the fine figure";

    // Ending the capture hands it to the generator as a trace: its whole averaged spectrum.
    {
        const SoundState::Locked s = app->sound.lock();
        s->input.recording = false;
        std::vector<float> samples(static_cast<std::size_t>(3 * kRate));
        for (std::size_t k = 0; k < samples.size(); ++k) {
            samples[k] = static_cast<float>(0.3 * std::sin(kTwoPi * 523.25 * static_cast<double>(k) / kRate));
        }
        s->generator.loadTrace(TraceBuffer(std::move(samples)), static_cast<std::uint64_t>(kRate));
    }
    settleViews();
    EXPECT_EQ(peak().first, "Traccia");
    EXPECT_NEAR(peak().second, 523.25, 1e-6);
    frame();
    EXPECT_FALSE(app->views.spectrumJob.busy()) << "a trace's spectrum is worked out once";
    EXPECT_GT(app->views.spectrum->spectrum.segments, 1u);

    lockTone(432);
    settleViews();
    EXPECT_EQ(peak().first, "Tono bloccato");
    EXPECT_NEAR(peak().second, 432.0, 1e-6);
    click(kSpectrumZoomLabel);
    EXPECT_TRUE(app->spectrumZoom);
}

}  // namespace
}  // namespace veltrano
