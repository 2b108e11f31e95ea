// SPDX-License-Identifier: GPL-3.0-or-later
// Spectrum drawing with ImGui's draw list, in the oscilloscope's colours. Each pixel column
// shows the strongest bin that falls in it, or, where bins are wider than a pixel (low
// frequencies, the zoom), a smooth curve through the bins, so it has neither gaps nor kinks.
#include "app/views/power_density_view.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/views/scope_screen.h"

namespace veltrano {

using namespace scope_colours;

namespace {

// The vertical range in dB: yOf clamps every value into it, and the grid draws a line every 20 dB
// from top to bottom, seven lines in all.
constexpr float kTopDb = 0.0f;
constexpr float kBottomDb = -120.0f;
constexpr ImU32 kPeak = IM_COL32(74, 222, 128, 230);

// Returns the loudest bin whose frequency lies in [lowHz, highHz], with perBin as bins per hertz.
// For example, with size 4096 and rate 48000, perBin is about 0.0853, and a column from 1000 to
// 1010 Hz gives first = ceil(85.3) = 86 and last = floor(86.2) = 86, so only bin 86 counts.
float columnDb(const Spectrum& sp, double lowHz, double highHz) {
    const double perBin = static_cast<double>(sp.size) / static_cast<double>(sp.rate);
    const auto first = static_cast<std::size_t>(std::ceil(lowHz * perBin));
    // Capping at the last bin keeps a column that reaches up to Nyquist from reading past the end
    // of db.
    const auto last = std::min(static_cast<std::size_t>(std::floor(highHz * perBin)), sp.db.size() - 1);
    // Where bins are wider than the column, no bin falls inside it. For example, 100 to 101 Hz
    // gives first 9 and last 8, so the value is taken between bins at the column's middle instead.
    if (last < first) return spectrumDbAt(sp, (lowHz + highHz) * 0.5);
    return *std::max_element(sp.db.begin() + static_cast<std::ptrdiff_t>(first),
                             sp.db.begin() + static_cast<std::ptrdiff_t>(last) + 1);
}

}  // namespace

void drawSpectrum(const SpectrumView& v, float uiScale) {
    ImGui::BeginChild("Spettro", ImVec2(0.0f, 0.0f), true);
    std::string title = "SPETTRO";
    if (!v.source.empty()) title += "  |  " + v.source;
    if (!v.peakLabel.empty()) title += "  |  Picco: " + v.peakLabel;
    const ScopeScreen screen = openScopeScreen(title, v.recording, 120.0f, uiScale);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 p = screen.pos;
    const ImVec2 s = screen.size;

    const Spectrum* sp = v.spectrum;
    // A zero rate would make perBin divide by zero, so a missing, empty or zero-rate spectrum
    // shows only the message. EndChild is still called before returning.
    if (sp == nullptr || sp->empty() || sp->rate == 0) {
        const char* message = v.message.empty() ? "Nessuno spettro" : v.message.c_str();
        sayInTheMiddle(p, s, message);
        ImGui::EndChild();
        return;
    }

    // Zoom needs a known centre. It then spans kSpectrumZoomCents either side, as a ratio of
    // 2^(cents/1200), with the top capped at Nyquist; otherwise the view runs from kSpectrumLowHz
    // to Nyquist.
    const bool zoom = v.zoom && v.zoomCentreHz > 0.0;
    const double nyquist = static_cast<double>(sp->rate) / 2.0;
    const double zoomRatio = std::exp2(kSpectrumZoomCents / 1200.0);
    const double low = zoom ? v.zoomCentreHz / zoomRatio : kSpectrumLowHz;
    const double high = zoom ? std::min(v.zoomCentreHz * zoomRatio, nyquist) : nyquist;
    const float line = ImGui::GetTextLineHeight();
    const float axisLeft = p.x + 44.0f * uiScale;
    const float plotTop = p.y + 4.0f * uiScale;
    const float plotBottom = p.y + s.y - line - 6.0f * uiScale;
    const float plotWidth = p.x + s.x - 8.0f * uiScale - axisLeft;
    const float plotHeight = plotBottom - plotTop;
    // xOf places a frequency by its logAxisPosition fraction of the plot width. yOf is linear in
    // dB, so -60 dB lands halfway down.
    const auto xOf = [&](double hz) { return axisLeft + plotWidth * static_cast<float>(logAxisPosition(hz, low, high)); };
    const auto yOf = [&](float db) {
        return plotTop + plotHeight * (kTopDb - std::clamp(db, kBottomDb, kTopDb)) / (kTopDb - kBottomDb);
    };

    // dB grid, labelled on the left.
    char text[16];
    for (float db = kTopDb; db >= kBottomDb; db -= 20.0f) {
        const float y = yOf(db);
        draw->AddLine(ImVec2(axisLeft, y), ImVec2(axisLeft + plotWidth, y), kGrid, uiScale);
        const std::string label = std::to_string(static_cast<int>(db)) + " dB";
        draw->AddText(ImVec2(p.x + 2.0f * uiScale, y - line * 0.5f), kLabel, label.c_str());
    }
    // Frequency grid: Hz ticks, or cents around the centre when zoomed. A label is centred
    // under its line but kept off the dB labels and inside the plot's right edge.
    const float labelY = plotBottom + 3.0f * uiScale;
    // The label is clamped first against the right edge, then against the dB labels, so the left
    // limit wins when both apply.
    const auto labelX = [&](float x, float w) {
        return std::max(axisLeft + 2.0f * uiScale, std::min(x - w * 0.5f, axisLeft + plotWidth - w));
    };
    if (zoom) {
        // Ticks fall at -50, -25, 0, +25 and +50 cents. Ticks above the Nyquist-capped top are
        // skipped, and the centre line carries the centre's name.
        for (int cents = -50; cents <= 50; cents += 25) {
            const double hz = v.zoomCentreHz * std::exp2(cents / 1200.0);
            if (hz > high) continue;
            const float x = xOf(hz);
            draw->AddLine(ImVec2(x, plotTop), ImVec2(x, plotBottom), cents == 0 ? kCentre : kGrid, uiScale);
            const std::string label = cents == 0 ? v.zoomCentre : (cents > 0 ? "+" : "") + std::to_string(cents) + " cent";
            draw->AddText(ImVec2(labelX(x, ImGui::CalcTextSize(label.c_str()).x), labelY), kLabel, label.c_str());
        }
    } else {
        for (const double hz : spectrumTicks(low, high)) {
            const float x = xOf(hz);
            draw->AddLine(ImVec2(x, plotTop), ImVec2(x, plotBottom), kGrid, uiScale);
            tickLabel(hz, text);
            draw->AddText(ImVec2(labelX(x, ImGui::CalcTextSize(text).x), labelY), kLabel, text);
        }
    }
    draw->AddRect(ImVec2(axisLeft, plotTop), ImVec2(axisLeft + plotWidth, plotBottom), kCentre);

    // The curve, one point per pixel column.
    const int columns = std::max(2, static_cast<int>(plotWidth));
    std::vector<ImVec2> points;
    points.reserve(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        const double f0 = logAxisFrequency(static_cast<double>(c) / columns, low, high);
        const double f1 = logAxisFrequency(static_cast<double>(c + 1) / columns, low, high);
        points.emplace_back(axisLeft + static_cast<float>(c) * plotWidth / static_cast<float>(columns - 1),
                            yOf(columnDb(*sp, f0, f1)));
    }
    // Clipping keeps the curve, the peak line and its label inside the plot frame.
    draw->PushClipRect(ImVec2(axisLeft, plotTop), ImVec2(axisLeft + plotWidth, plotBottom), true);
    draw->AddPolyline(points.data(), static_cast<int>(points.size()), v.recording ? kTraceRecording : kTraceNormal, 0,
                      1.6f * uiScale);
    // The peak is marked only when it lies inside the shown range. Its dot uses the interpolated
    // level, and its label is pushed left of the right edge and kept below the top.
    if (v.peakHz >= low && v.peakHz <= high) {
        const float x = xOf(v.peakHz);
        const float y = yOf(spectrumDbAt(*sp, v.peakHz));
        draw->AddLine(ImVec2(x, plotTop), ImVec2(x, plotBottom), kPeak, uiScale);
        draw->AddCircleFilled(ImVec2(x, y), 4.0f * uiScale, kPeak);
        const ImVec2 size = ImGui::CalcTextSize(v.peakLabel.c_str());
        const float tx = std::min(x + 6.0f * uiScale, axisLeft + plotWidth - size.x - 4.0f * uiScale);
        draw->AddText(ImVec2(tx, std::max(plotTop + 2.0f, y - size.y - 6.0f * uiScale)), kPeak, v.peakLabel.c_str());
    }
    draw->PopClipRect();

    // Draw-list drawing does not advance the layout, so Dummy claims the screen's area.
    ImGui::Dummy(s);
    ImGui::EndChild();
}

}  // namespace veltrano
