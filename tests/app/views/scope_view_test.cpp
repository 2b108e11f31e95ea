// SPDX-License-Identifier: GPL-3.0-or-later
// The oscilloscope drawn on a bare ImGui context: its title, the screen's minimum size and
// the trace, read back from the draw lists by colour.
#include "app/views/scope_view.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <string>

#include "support/headless_imgui.h"

namespace veltrano {
namespace {

// Each part of the scope is found by the exact colour of its vertices, so these values must match
// the colours drawScope uses, or the counts below fall to zero.
const ImU32 kBackground = IM_COL32(8, 12, 20, 255);
const ImU32 kTraceNormal = IM_COL32(56, 189, 248, 255);
const ImU32 kTraceRecording = IM_COL32(250, 90, 90, 255);
// The title colours go through ImGui's float-to-byte rounding, as a text colour would, e.g. 0.29 *
// 255 + 0.5 = 74.45, which gives channel 74.
const ImU32 kTitleNormal = ImGui::ColorConvertFloat4ToU32(ImVec4(0.29f, 0.87f, 0.5f, 1.0f));
const ImU32 kTitleRecording = ImGui::ColorConvertFloat4ToU32(ImVec4(0.98f, 0.35f, 0.35f, 1.0f));

// Holds the colour of every vertex in the frame, plus the bounding box of background-coloured
// vertices only; the box starts inverted at ±1e9, so the first background vertex sets both
// corners.
struct Drawn {
    int vertices(ImU32 colour) const { return static_cast<int>(std::count(colours.begin(), colours.end(), colour)); }
    std::vector<ImU32> colours;
    ImVec2 backgroundMin{1e9f, 1e9f};
    ImVec2 backgroundMax{-1e9f, -1e9f};
};

// Each test draws through the fixture's headless ImGui context, so it needs no window or renderer.
struct Scope : testing::Test {
    HeadlessImGui gui;

    // One frame with the scope inside a host window of the given size.
    Drawn draw(const GeneratorState& g, bool recording, ImVec2 hostSize = ImVec2(1300, 700)) {
        // Each draw is one frame with a fixed 60 Hz time step.
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        // A fixed, unmovable and unresizable host gives drawScope a known space, which the
        // minimum-size test relies on.
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(hostSize);
        ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove);
        drawScope(g, recording);
        ImGui::End();
        ImGui::Render();
        Drawn d;
        const ImDrawData* data = ImGui::GetDrawData();
        // Every draw list and every vertex is read, whatever shape it belongs to, so a count
        // covers all the primitives drawn in that colour.
        for (int l = 0; l < data->CmdListsCount; ++l) {
            for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
                d.colours.push_back(v.col);
                // Only background vertices widen the box, so its size is the scope screen's size.
                if (v.col == kBackground) {
                    d.backgroundMin = ImVec2(std::min(d.backgroundMin.x, v.pos.x), std::min(d.backgroundMin.y, v.pos.y));
                    d.backgroundMax = ImVec2(std::max(d.backgroundMax.x, v.pos.x), std::max(d.backgroundMax.y, v.pos.y));
                }
            }
        }
        return d;
    }
};

// The label comes from state alone, with no frame. Recording wins over everything, even an idle
// generator or a paused tone. Idle wins over paused. Paused alone shows only for the trace.
TEST(ScopeLabel, SaysWhatTheGeneratorIsDoing) {
    struct Case {
        GeneratorMode mode;
        GeneratorSource source;
        bool paused, recording;
        const char* label;
    };
    const Case cases[] = {
        {GeneratorMode::Idle, GeneratorSource::None, false, true, "CATTURA INPUT REALE IN CORSO"},
        {GeneratorMode::Fraction, GeneratorSource::DirectLock, true, true, "CATTURA INPUT REALE IN CORSO"},
        {GeneratorMode::Idle, GeneratorSource::DirectLock, true, false, "IN ATTESA"},
        {GeneratorMode::Trace, GeneratorSource::CapturedInput, true, false, "FASE CONGELATA"},
        {GeneratorMode::Fraction, GeneratorSource::DirectLock, false, false,
         "SINTESI DIRETTA DA FORMULA ESATTA (OMNAR -> BIGINT)"},
        {GeneratorMode::Fraction, GeneratorSource::RadarLock, false, false, "SINTESI VIA RADAR A FORBICE (BIGINT)"},
        {GeneratorMode::Trace, GeneratorSource::CapturedInput, false, false, "RIPRODUZIONE TRACCIA REALE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        GeneratorState g;
        g.mode = c.mode;
        g.source = c.source;
        g.paused = c.paused;
        EXPECT_STREQ(scopeActivityLabel(g, c.recording), c.label);
    }
}

TEST_F(Scope, TitleAndTraceColoursFollowTheGenerator) {
    enum class Setup { Idle, Tone, PausedTrace };
    struct Case {
        const char* what;
        Setup setup;
        bool recording;
        ImU32 title;
        // The trace field is 0 when there is no trace, so the loop expects zero vertices of both
        // trace colours.
        ImU32 trace;  // 0: no trace at all
    };
    const Case cases[] = {
        {"idle", Setup::Idle, false, kTitleNormal, 0},
        {"recording while idle", Setup::Idle, true, kTitleRecording, kTraceRecording},
        {"tone", Setup::Tone, false, kTitleNormal, kTraceNormal},
        {"recording over a tone", Setup::Tone, true, kTitleRecording, kTraceRecording},
        {"paused trace", Setup::PausedTrace, false, kTitleNormal, kTraceNormal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GeneratorState g;
        // The 100 samples put something into the scope's ring before drawing.
        if (c.setup == Setup::Tone) {
            g.lockToFraction(BigInt(440), BigInt(1), 48000, GeneratorSource::DirectLock);
            for (int i = 0; i < 100; ++i) g.nextSample();
        } else if (c.setup == Setup::PausedTrace) {
            g.loadTrace(std::vector<float>(5000, 0.5f), 48000);
            for (int i = 0; i < 100; ++i) g.nextSample();
            g.paused = true;
        }
        const Drawn d = draw(g, c.recording);
        EXPECT_GT(d.vertices(kBackground), 0);
        EXPECT_GT(d.vertices(c.title), 0);
        // The other title colour must be absent, so exactly one title colour is drawn.
        EXPECT_EQ(d.vertices(c.title == kTitleNormal ? kTitleRecording : kTitleNormal), 0);
        for (ImU32 trace : {kTraceNormal, kTraceRecording}) {
            if (trace == c.trace) {
                EXPECT_GT(d.vertices(trace), 0);
            } else {
                EXPECT_EQ(d.vertices(trace), 0);
            }
        }
    }
}

TEST_F(Scope, TraceHasOneSegmentPerNeighbouringPairOfTheRing) {
    // The test first measures one segment: a ring of two samples gives exactly one line, and its
    // vertex count is the unit for the next check.
    GeneratorState g;
    g.lockToFraction(BigInt(440), BigInt(1), 48000, GeneratorSource::DirectLock);
    g.resetScope(2);
    for (int i = 0; i < 2; ++i) g.nextSample();
    const int perSegment = draw(g, false).vertices(kTraceNormal);
    ASSERT_GT(perSegment, 0);

    // The 1500 samples overfill a 1200-sample ring, so it is full and wrapped. Neighbours pair up
    // as n - 1 = 1199 segments, with none across the wrap.
    g.resetScope(1200);
    for (int i = 0; i < 1500; ++i) g.nextSample();
    const Drawn d = draw(g, false);
    EXPECT_EQ(d.vertices(kTraceNormal), 1199 * perSegment);
    EXPECT_EQ(d.vertices(kTraceRecording), 0);

    g.resetScope(1);  // a single sample draws nothing
    EXPECT_EQ(draw(g, false).vertices(kTraceNormal), 0);
}

// A 60 by 60 host is smaller than the scope's floor, so the screen must spill past the host to
// stay at least 100 wide and 150 tall.
TEST_F(Scope, ScreenIsAtLeast100By150) {
    GeneratorState g;
    const Drawn tiny = draw(g, false, ImVec2(60, 60));
    EXPECT_GE(tiny.backgroundMax.x - tiny.backgroundMin.x, 100.0f);
    EXPECT_GE(tiny.backgroundMax.y - tiny.backgroundMin.y, 150.0f);

    // The default 1300 by 700 host lets the screen grow with the space, well past the floor.
    const Drawn large = draw(g, false);
    EXPECT_GT(large.backgroundMax.x - large.backgroundMin.x, 1000.0f);
    EXPECT_GT(large.backgroundMax.y - large.backgroundMin.y, 500.0f);
}

}  // namespace
}  // namespace veltrano
