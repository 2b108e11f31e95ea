// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard shortcuts and the controls' help on the real panel, on a bare ImGui context.
#include "app/views/shortcuts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/state/audio_actions.h"
#include "app/views/control_help.h"
#include "support/panel_harness.h"

namespace veltrano {
namespace {

struct Shortcuts : testing::Test, PanelHarness {
    Shortcuts() {
        // What the window's backend maps: the text field ends its editing on these.
        ImGui::GetIO().KeyMap[ImGuiKey_Enter] = kKeyEnter;
        ImGui::GetIO().KeyMap[ImGuiKey_KeyPadEnter] = kKeyPadEnter;
    }
    // Holds the key for one frame (with Ctrl when asked), then lets it go.
    void press(int key, bool ctrl = false) {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = ctrl;
        io.KeysDown[key] = true;
        frame();
        io.KeysDown[key] = false;
        io.KeyCtrl = false;
        frame();
        settleJobs(*app);
        frame();
    }
    // A one-second trace, so the needle transport is on screen and Space has a needle to move.
    void loadTrace() {
        loadSamplesAsTrace(*app, TraceBuffer(std::vector<float>(48000, 0.25f)), 48000, 0.0);
        settleJobs(*app);
        frame();
    }
    bool paused() { return app->sound.lock()->generator.paused; }
};

TEST_F(Shortcuts, CtrlEnterLocksWhatIsBeingTypedInTheFormulaField) {
    app->setFormula("");
    frame();
    ASSERT_TRUE(click("##formulaInput"));
    ImGui::GetIO().AddInputCharactersUTF8("440 + 3");
    frame();
    press(kKeyEnter, true);
    EXPECT_EQ(app->formula(), "440 + 3") << "Ctrl+Enter is not a new line";
    EXPECT_EQ(app->sound.lock()->generator.mode, GeneratorMode::Fraction);
    EXPECT_EQ(app->numeratorText, "443");
    // Enter alone locks nothing.
    app->sound.lock()->generator.mode = GeneratorMode::Idle;
    press(kKeyPadEnter);
    EXPECT_EQ(app->sound.lock()->generator.mode, GeneratorMode::Idle);
}

TEST_F(Shortcuts, SpacePausesAndResumesOnlyOutsideTextFields) {
    loadTrace();
    // As if the output had opened (there is no sound device here).
    app->sound.lock()->output.active = true;
    ASSERT_FALSE(paused());
    press(kKeySpace);
    EXPECT_TRUE(paused());
    press(kKeySpace);
    EXPECT_FALSE(paused());
    // Typing in the formula field: the space is a character there, the needle goes on.
    ASSERT_TRUE(click("##formulaInput"));
    const std::string before = app->formula();
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[kKeySpace] = true;
    io.AddInputCharacter(' ');
    frame();
    io.KeysDown[kKeySpace] = false;
    frame();
    EXPECT_FALSE(paused());
    EXPECT_EQ(app->formula(), before + " ");
    app->sound.lock()->output.active = false;
}

TEST_F(Shortcuts, EachKeyWithItsModifiers) {
    struct Case {
        int key;
        bool ctrl;
        bool shift;
        Shortcut expected;
    };
    const Case cases[] = {
        {kKeyO, true, false, Shortcut::OpenOnto},     {kKeyS, true, false, Shortcut::SaveOnto},
        {kKeyE, true, false, Shortcut::ExportAudio},  {kKeyQ, true, false, Shortcut::Quit},
        {kKeyEnter, true, false, Shortcut::LockFormula}, {kKeyPadEnter, true, false, Shortcut::LockFormula},
        {kKeySpace, false, false, Shortcut::TogglePlayback},
        // Without Ctrl the letters are letters; with Shift too they belong to someone else.
        {kKeyO, false, false, Shortcut::None},        {kKeyS, false, false, Shortcut::None},
        {kKeyQ, false, false, Shortcut::None},        {kKeyEnter, false, false, Shortcut::None},
        {kKeyS, true, true, Shortcut::None},          {kKeySpace, true, false, Shortcut::None},
    };
    ImGuiIO& io = ImGui::GetIO();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        io.KeyCtrl = c.ctrl;
        io.KeyShift = c.shift;
        io.KeysDown[c.key] = true;
        ImGui::NewFrame();
        EXPECT_EQ(frameShortcut(), c.expected);
        ImGui::EndFrame();
        ImGui::NewFrame();
        EXPECT_EQ(frameShortcut(), Shortcut::None) << "a held key acts once, when it goes down";
        ImGui::EndFrame();
        io.KeysDown[c.key] = false;
        io.KeyCtrl = io.KeyShift = false;
    }
}

// Every help text belongs to a control the panel draws under that label: a renamed control
// would otherwise lose its help silently.
TEST_F(Shortcuts, EveryHelpTextHasItsControl) {
    std::set<std::string> drawn;
    const auto collect = [&] {
        frame();
        for (const TrailEntry& e : trail.entries) drawn.insert(e.name);
    };
    collect();
    loadTrace();
    app->fineEstimateText = "Stima fine: 440 Hz";
    app->fineFrequencyText = "440";
    collect();
    needlePause(*app);
    app->sound.lock()->output.active = true;
    collect();
    app->sound.lock()->output.active = false;
    app->calibration.recording = true;  // the calibration's button while it runs
    collect();
    app->calibration.recording = false;
    for (std::string_view label : labelsWithHelp()) {
        EXPECT_EQ(drawn.count(std::string(label)), 1u) << label;
        EXPECT_NE(controlHelp(label), nullptr);
    }
    EXPECT_EQ(controlHelp("Mostra Tabella Convergenza Radar"), nullptr);
}

}  // namespace
}  // namespace veltrano
