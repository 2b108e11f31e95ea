// SPDX-License-Identifier: GPL-3.0-or-later
// What the strobe and the spectrum add to a frame while recording: one frame of the whole
// window's GUI work on a bare ImGui context with each view shown over ten seconds of a
// 441 Hz capture (the summary takes the oscilloscope's frame off), and the spectrum job's
// own work, which runs beside the frames.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cmath>

#include "../tests/support/panel_harness.h"
#include "app/state/view_actions.h"

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

void record441(veltrano::AppState& app, double seconds) {
    const veltrano::SoundState::Locked s = app.sound.lock();
    s->input.recording = true;
    s->input.sampleRate = 48000;
    const auto n = static_cast<std::uint64_t>(seconds * 48000);
    for (std::uint64_t k = 0; k < n; ++k) s->input.captured.push(static_cast<float>(0.5 * std::sin(kTwoPi * 441.0 * k / 48000)));
}

// Arg: the view (0 oscilloscope, 1 strobe, 2 spectrum).
void BM_ViewFrame(benchmark::State& state) {
    veltrano::PanelHarness panel;
    panel.trail.enabled = false;
    veltrano::AppState& app = *panel.app;
    record441(app, 10.0);
    veltrano::selectScopeView(app, static_cast<veltrano::ScopeView>(state.range(0)));
    // A spectrum on show and the strobe's note named before timing starts.
    for (int i = 0; i < 3; ++i) {
        panel.frame();
        app.views.spectrumJob.wait();
    }
    for (auto _ : state) {
        panel.frame();
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }
    state.counters["vertices"] = ImGui::GetDrawData()->TotalVtxCount;
}
BENCHMARK(BM_ViewFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The live spectrum job's work on its window: the transform and the fine measurement.
void BM_LiveSpectrumJob(benchmark::State& state) {
    const std::size_t n = veltrano::liveSpectrumSize(48000);
    std::vector<float> x(n);
    for (std::size_t k = 0; k < n; ++k) x[k] = static_cast<float>(0.5 * std::sin(kTwoPi * 441.0 * k / 48000));
    for (auto _ : state) {
        const veltrano::Spectrum s = veltrano::welchSpectrum(x.data(), x.size(), n, 48000);
        benchmark::DoNotOptimize(s.db.data());
        const veltrano::FineEstimate e = veltrano::measureFineFrequency(x, 48000);
        benchmark::DoNotOptimize(e.frequency);
    }
}
BENCHMARK(BM_LiveSpectrumJob)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
