// The radar button and the convergence table in the real panel, on a bare ImGui context:
// the table region appears only with rows and with "Mostra Tabella Convergenza Radar" on.
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>

#include "app/main_frame.h"

namespace veltrano {
namespace {

struct RadarPanel : testing::Test {
    AppState app;
    ButtonTrail trail;

    void SetUp() override {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1440, 920);
        io.IniFilename = nullptr;
        unsigned char* pixels = nullptr;
        int w = 0;
        int h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        trail.enabled = true;
        frame();
    }
    void TearDown() override { ImGui::DestroyContext(); }

    void frame() {
        ImGui::NewFrame();
        trail.clear();
        drawMainFrame(app, trail, 1440, 920);
        ImGui::Render();
    }

    const TrailEntry* find(const std::string& name) const {
        for (const TrailEntry& e : trail.entries) {
            if (e.name == name) return &e;
        }
        return nullptr;
    }

    void pressRadarButton() {
        const TrailEntry* button = find("2. AGGANCIO VIA RADAR FORBICE");
        ASSERT_NE(button, nullptr);
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2((button->min.x + button->max.x) / 2, (button->min.y + button->max.y) / 2);
        frame();
        io.MouseDown[0] = true;
        frame();
        io.MouseDown[0] = false;
        frame();
    }
};

TEST_F(RadarPanel, ButtonLocksAndTableShowsOnlyWhenAskedFor) {
    app.setFormula("432");
    pressRadarButton();
    EXPECT_EQ(app.statusLog, "Aggancio Radar a Forbice completato (80 passi registrati).");
    EXPECT_EQ(app.generator.source, 2);
    EXPECT_EQ(find("TabellaRadar"), nullptr);  // the check box starts off

    app.showRadarTable = true;
    frame();
    const TrailEntry* table = find("TabellaRadar");
    ASSERT_NE(table, nullptr);
    EXPECT_FLOAT_EQ(table->max.y - table->min.y, 160.0f);
    const TrailEntry* state = find("StatoEnte");
    ASSERT_NE(state, nullptr);
    EXPECT_GT(table->min.y, state->max.y);  // under the state panel
    EXPECT_FLOAT_EQ(table->max.x - table->min.x, state->max.x - state->min.x);

    app.radarTable.clear();
    frame();
    EXPECT_EQ(find("TabellaRadar"), nullptr);
}

}  // namespace
}  // namespace veltrano
