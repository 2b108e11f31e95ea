// SPDX-License-Identifier: GPL-3.0-or-later
// Strobe drawing with ImGui's draw list, in the oscilloscope's colours. Row k has k times
// the bands of the first and is shifted by its own phase over its own band period, so a
// tone that is simply out of tune moves every row at the same speed.
#include "app/views/strobe_view.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "base/number_text.h"
#include "app/views/scope_screen.h"

namespace veltrano {

using namespace scope_colours;

namespace {

constexpr int kFundamentalBands = 8;

// A row's bands are as bright as its partial is strong beside the strongest row, so that a
// partial the input lacks fades out instead of showing the phase of its noise.
constexpr double kFaintestShare = 0.01;

ImU32 bandColour(double share) {
    const int alpha = static_cast<int>(40.0 + 215.0 * std::sqrt(std::clamp(share, 0.0, 1.0)));
    return IM_COL32(56, 189, 248, alpha);
}

}  // namespace

void drawStrobe(const StrobeView& v, float uiScale) {
    ImGui::BeginChild("Strobo", ImVec2(0.0f, 0.0f), true);
    std::string title = "STROBO";
    if (!v.reference.empty()) title += "  |  Riferimento: " + v.reference;
    if (v.rows[0].valid) title += "  |  Deriva: " + strobeDriftText(v.rows[0].drift, v.referenceHz);
    const ScopeScreen screen = openScopeScreen(title, v.recording, 120.0f, uiScale);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 p = screen.pos;
    const ImVec2 s = screen.size;

    const char* message = !v.recording        ? kStrobeNeedsInput
                          : v.reference.empty() ? "In attesa di un tono nell'input..."
                                                : nullptr;
    if (message != nullptr) {
        sayInTheMiddle(p, s, message);
        ImGui::EndChild();
        return;
    }

    double strongest = 0.0;
    for (const StrobeReading& r : v.rows) strongest = std::max(strongest, r.valid ? r.level : 0.0);
    const float labelWidth = 48.0f * uiScale;
    const float gap = 6.0f * uiScale;
    const float rowHeight = (s.y - gap * static_cast<float>(v.rows.size() + 1)) / static_cast<float>(v.rows.size());
    const float left = p.x + labelWidth;
    const float width = s.x - labelWidth - gap;
    for (std::size_t i = 0; i < v.rows.size(); ++i) {
        const StrobeReading& r = v.rows[i];
        const float top = p.y + gap + static_cast<float>(i) * (rowHeight + gap);
        const float bottom = top + rowHeight;
        const std::string label = "x" + std::to_string(kStrobePartials[i]);
        draw->AddText(ImVec2(p.x + gap, top + rowHeight * 0.5f - ImGui::GetTextLineHeight() * 0.5f), kLabel,
                      label.c_str());
        draw->AddRect(ImVec2(left, top), ImVec2(left + width, bottom), kGrid);
        const double share = strongest > 0.0 && r.valid ? r.level / strongest : 0.0;
        if (share < kFaintestShare) {
            // A blank row would look like a fault: say the input lacks this partial.
            const ImVec2 size = ImGui::CalcTextSize(kStrobeAbsent);
            ImGui::SetCursorScreenPos(ImVec2(left + 0.25f * width - 0.5f * size.x, top + 0.5f * (rowHeight - size.y)));
            ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(kLabel), "%s", kStrobeAbsent);
            continue;
        }
        const float period = width / static_cast<float>(kFundamentalBands * kStrobePartials[i]);
        const float offset = static_cast<float>(r.phase) * period;
        const ImU32 colour = bandColour(share);
        draw->PushClipRect(ImVec2(left, top), ImVec2(left + width, bottom), true);
        for (float x = left - period + offset; x < left + width; x += period) {
            draw->AddRectFilled(ImVec2(x, top), ImVec2(x + period * 0.5f, bottom), colour);
        }
        draw->PopClipRect();
    }
    // The still mark the bands are read against.
    const float mid = left + width * 0.5f;
    draw->AddLine(ImVec2(mid, p.y), ImVec2(mid, p.y + s.y), kCentre, 1.5f * uiScale);

    ImGui::SetCursorScreenPos(p);
    ImGui::Dummy(s);
    ImGui::EndChild();
}

}  // namespace veltrano
