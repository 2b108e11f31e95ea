// SPDX-License-Identifier: GPL-3.0-or-later
// The needle transport as drawn in the real panel on a bare ImGui context: shown only with
// a tone or a trace, one play/pause button after the needle's state, and a scrub slider in
// trace playback that moves the needle.
#include "app/views/needle_transport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/state/lock_actions.h"
#include "support/panel_harness.h"

namespace veltrano {
namespace {

struct TransportPanel : testing::Test, PanelHarness {
    // "PLAY >" tries to open the output: the null sound layer has no device.
    bool shown(const char* name) const { return find(name) != nullptr; }
};

TEST_F(TransportPanel, HiddenWhileIdleThenOnePlayPauseButtonAfterTheNeedlesState) {
    EXPECT_FALSE(shown("STOP [ ]"));
    EXPECT_FALSE(shown("PAUSA ||"));

    ASSERT_TRUE(click("1. AGGANCIO DIRETTO FORMULA"));
    frame();
    for (const char* label : {"<< INDIETRO (-2s)", "PAUSA ||", "STOP [ ]", "AVANTI (+2s) >>"}) {
        EXPECT_TRUE(shown(label)) << label;
    }
    EXPECT_FALSE(shown("PLAY >"));
    EXPECT_FALSE(shown("##scrub")) << "the scrub slider belongs to trace playback";

    ASSERT_TRUE(click("PAUSA ||"));
    EXPECT_TRUE(app->sound.lock()->generator.paused);
    frame();
    EXPECT_TRUE(shown("PLAY >"));
    EXPECT_FALSE(shown("PAUSA ||"));

    ASSERT_TRUE(click("PLAY >"));
    EXPECT_FALSE(app->sound.lock()->generator.paused);
    EXPECT_EQ(app->statusLog, "Riproduzione in corso.");
    EXPECT_FALSE(app->sound.lock()->output.active) << "no device: the needle runs silently";
}

TEST_F(TransportPanel, ScrubSliderMovesTheNeedleWithinTheTrace) {
    app->sound.lock()->generator.loadTrace(std::vector<float>(96000, 0.5f), 48000);
    app->sound.lock()->generator.paused = true;  // the needle stays where the slider puts it
    frame();
    ASSERT_TRUE(shown("##scrub"));

    ASSERT_TRUE(click("##scrub", 0.75f));
    const std::uint64_t at = app->sound.lock()->generator.tracePosition;
    EXPECT_GT(at, 60000u);
    EXPECT_LT(at, 84000u);
    ASSERT_TRUE(click("##scrub", 0.0f));
    EXPECT_EQ(app->sound.lock()->generator.tracePosition, 0u);
    ASSERT_TRUE(click("##scrub", 0.998f));  // at the right end, inside the widget
    EXPECT_EQ(app->sound.lock()->generator.tracePosition, 95999u);
}

// The slider shows seconds, so a typed value (ctrl+click) is read as seconds too.
TEST_F(TransportPanel, TypedScrubValueIsInSeconds) {
    app->sound.lock()->generator.loadTrace(std::vector<float>(491520, 0.0f), 48000);  // 10.24 s
    app->sound.lock()->generator.paused = true;
    app->sound.lock()->generator.tracePosition = 245760;  // 5.12 s
    frame();
    const std::pair<const char*, std::uint64_t> cases[] = {
        {"3.5", 168000}, {"0.001", 48}, {"-1", 0}, {"99", 491519}, {"10.24", 491519}};
    for (const auto& [typed, sample] : cases) {
        SCOPED_TRACE(typed);
        ASSERT_TRUE(typeInto("##scrub", typed));
        EXPECT_EQ(app->sound.lock()->generator.tracePosition, sample);
    }
}

TEST_F(TransportPanel, ScrubSliderShowsPositionAndLengthInSeconds) {
    struct Case {
        std::size_t samples;
        std::uint64_t rate;
        std::uint64_t position;
        const char* shown;
    };
    const Case cases[] = {
        {96000, 48000, 48000, "1.00s / 2.00s"},
        {96000, 48000, 0, "0.00s / 2.00s"},
        {44100 * 3, 44100, 44100 * 3 - 1, "3.00s / 3.00s"},
        {1000, 8000, 500, "0.06s / 0.12s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        app->sound.lock()->generator.loadTrace(std::vector<float>(c.samples, 0.0f), c.rate);
        app->sound.lock()->generator.paused = true;
        app->sound.lock()->generator.tracePosition = c.position;
        const std::string text = frameText();
        EXPECT_NE(text.find(c.shown), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace veltrano
