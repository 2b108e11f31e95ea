// SPDX-License-Identifier: GPL-3.0-or-later
// One frame of the window's GUI work (control panel, sound pump stepping silently, the
// oscilloscope) on a bare ImGui context with no window and no renderer, at the heaviest
// settings the panel allows: a 3000-sample ring and "Vel. Visiva" 150.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include "../tests/support/panel_harness.h"
#include "app/state/lock_actions.h"

namespace {

void BM_Frame(benchmark::State& state) {
    veltrano::PanelHarness panel;
    panel.trail.enabled = false;
    veltrano::AppState& app = *panel.app;
    app.scopeZoom = static_cast<int>(state.range(0));
    app.sound.lock()->visualSpeed = 150;
    veltrano::startLock(app, veltrano::LockKind::Direct);  // "432 * Phi / rad2": state panel shown, trace drawn
    veltrano::waitForLock(app);
    veltrano::finishLock(app);

    for (auto _ : state) {
        panel.frame();
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }
    state.counters["vertices"] = ImGui::GetDrawData()->TotalVtxCount;
}
BENCHMARK(BM_Frame)->Arg(3000)->Arg(1200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
