// SPDX-License-Identifier: GPL-3.0-or-later
// The radar button and the convergence table in the real panel, on a bare ImGui context:
// the table region appears only with rows and with "Mostra Tabella Convergenza Radar" on.
#include <gtest/gtest.h>

#include "support/panel_harness.h"

namespace veltrano {
namespace {

struct RadarPanel : testing::Test, PanelHarness {};

TEST_F(RadarPanel, ButtonLocksAndTableShowsOnlyWhenAskedFor) {
    app->setFormula("432");
    ASSERT_TRUE(click("2. AGGANCIO VIA RADAR FORBICE"));
    EXPECT_EQ(app->statusLog, "Aggancio Radar a Forbice completato (80 passi registrati).");
    EXPECT_EQ(app->sound.lock()->generator.source, GeneratorSource::RadarLock);
    EXPECT_EQ(find("TabellaRadar"), nullptr);  // the check box starts off

    app->showRadarTable = true;
    frame();
    const TrailEntry* table = find("TabellaRadar");
    ASSERT_NE(table, nullptr);
    EXPECT_FLOAT_EQ(table->max.y - table->min.y, 160.0f);
    const TrailEntry* state = find("StatoEnte");
    ASSERT_NE(state, nullptr);
    EXPECT_GT(table->min.y, state->max.y);  // under the state panel
    EXPECT_FLOAT_EQ(table->max.x - table->min.x, state->max.x - state->min.x);

    app->radarTable.clear();
    frame();
    EXPECT_EQ(find("TabellaRadar"), nullptr);
}

}  // namespace
}  // namespace veltrano
