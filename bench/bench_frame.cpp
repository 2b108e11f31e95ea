// One frame of the window's GUI work (control panel, sound pump stepping silently, the
// oscilloscope) on a bare ImGui context with no window and no renderer, at the heaviest
// settings the panel allows: a 3000-sample ring and "Vel. Visiva" 150.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <memory>

#include "app/app_state.h"
#include "app/button_trail.h"
#include "app/lock_actions.h"
#include "app/main_frame.h"

namespace {

constexpr int kWidth = 1440;
constexpr int kHeight = 920;

void BM_Frame(benchmark::State& state) {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(kWidth, kHeight);
    io.IniFilename = nullptr;
    unsigned char* pixels = nullptr;
    int w = 0;
    int h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);

    auto app = std::make_unique<veltrano::AppState>();
    app->scopeZoom = static_cast<int>(state.range(0));
    app->visualSpeed = 150;
    veltrano::directLock(*app);  // "432 * Phi / rad2": state panel shown, trace drawn
    veltrano::ButtonTrail trail;

    for (auto _ : state) {
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        veltrano::drawMainFrame(*app, trail, kWidth, kHeight);
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }
    state.counters["vertices"] = ImGui::GetDrawData()->TotalVtxCount;
    ImGui::DestroyContext();
}
BENCHMARK(BM_Frame)->Arg(3000)->Arg(1200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
