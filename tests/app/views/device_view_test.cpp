// SPDX-License-Identifier: GPL-3.0-or-later
// The device combos on a bare ImGui context over SDL's dummy sound driver: each lists the
// system default and SDL's devices, asks SDL again when it opens, and a pick is kept by name.
#include "app/views/device_view.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "app/state/device_actions.h"
#include "audio/sound_layer.h"
#include "support/panel_harness.h"

namespace veltrano {
namespace {

struct DevicePanel : testing::Test, PanelHarness {
    void SetUp() override {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_AUDIO); }
    void click(const std::string& name, float fx = 0.5f) {
        ASSERT_TRUE(PanelHarness::click(name, fx)) << name;
        frame();  // a popup takes its place in the frame after it opens
    }
};

// An open combo closes with Escape; a click outside it closes it without pressing what lies
// under the pointer.
TEST_F(DevicePanel, EscapeOrAClickOutsideClosesAComboAndPressesNothing) {
    ImGuiIO& io = ImGui::GetIO();
    constexpr int kEscape = 256;
    io.KeyMap[ImGuiKey_Escape] = kEscape;
    const std::string item = std::string("Dispositivo uscita > ") + kSystemDefaultDevice;
    click("Dispositivo uscita", 0.2f);
    ASSERT_NE(find(item), nullptr);
    io.KeysDown[kEscape] = true;
    frame();
    io.KeysDown[kEscape] = false;
    frame();
    EXPECT_EQ(find(item), nullptr) << "Escape left the combo open";

    click("Dispositivo uscita", 0.2f);
    ASSERT_NE(find(item), nullptr);
    const std::string status = app->statusLog;
    click("2. AGGANCIO VIA RADAR FORBICE");
    EXPECT_EQ(find(item), nullptr);
    EXPECT_EQ(app->statusLog, status) << "the click went on to the button";
    EXPECT_FALSE(lockRunning(*app));
}

TEST_F(DevicePanel, CombosListTheDevicesWhenTheyOpenAndKeepThePickByName) {
    struct Case {
        const char* combo;
        SoundDirection direction;
        std::vector<std::string> AppState::*list;
        std::string AppState::*chosen;
        const char* status;
    };
    const Case cases[] = {
        {"Dispositivo uscita", SoundDirection::Playback, &AppState::outputDeviceList, &AppState::outputDeviceName,
         "Dispositivo uscita: "},
        {"Dispositivo ingresso", SoundDirection::Capture, &AppState::inputDeviceList, &AppState::inputDeviceName,
         "Dispositivo ingresso: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.combo);
        const std::string combo = c.combo;
        ASSERT_NE(find(combo), nullptr);
        EXPECT_NE(frameText().find(kSystemDefaultDevice), std::string::npos);
        const std::string listed = soundDeviceNames(c.direction).at(0);

        // A list left from an earlier opening is replaced as the combo opens, and then
        // kept while it stays open.
        (*app).*c.list = {"Scheda staccata"};
        click(combo, 0.2f);
        EXPECT_EQ((*app).*c.list, soundDeviceNames(c.direction));
        EXPECT_EQ(find(combo + " > Scheda staccata"), nullptr);
        ASSERT_NE(find(combo + " > " + kSystemDefaultDevice), nullptr);
        ASSERT_NE(find(combo + " > " + listed), nullptr);
        ((*app).*c.list).push_back("Scheda appena collegata");
        frame();
        EXPECT_EQ(((*app).*c.list).back(), "Scheda appena collegata");

        click(combo + " > " + listed);
        EXPECT_EQ((*app).*c.chosen, listed);
        EXPECT_EQ(app->statusLog, c.status + ("\"" + listed + "\"."));
        EXPECT_EQ(find(combo + " > " + listed), nullptr) << "the list closes with the pick";
        EXPECT_NE(frameText().find(listed), std::string::npos) << "the combo shows the pick";

        click(combo, 0.2f);
        click(combo + " > " + kSystemDefaultDevice);
        EXPECT_EQ((*app).*c.chosen, "");
        EXPECT_EQ(app->statusLog, c.status + std::string(kSystemDefaultDevice) + ".");
    }
}

}  // namespace
}  // namespace veltrano
