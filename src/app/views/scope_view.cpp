// SPDX-License-Identifier: GPL-3.0-or-later
// Oscilloscope drawing with ImGui's window draw list. Stateless: everything is recomputed
// from the generator every frame, in single precision.
#include "app/views/scope_view.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "base/number_text.h"
#include "app/views/scope_screen.h"

namespace veltrano {

using namespace scope_colours;

// The generator is copied into a local snapshot and drawn by the other overload.
void drawScope(const GeneratorState& generator, bool recording, float uiScale) {
    ScopeSnapshot view;
    takeScopeSnapshot(generator, recording, view);
    drawScope(view, recording, uiScale);
}

void drawScope(const ScopeSnapshot& g, bool recording, float uiScale) {
    ImGui::BeginChild("PannelloOscilloscopio", ImVec2(0.0f, 0.0f), true);

    const std::string title = "OSCILLOSCOPIO ONTOLOGICO  |  Clock: " + std::to_string(g.sampleRate) +
                              " Hz  |  Cicli: " + std::to_string(g.cycleCount) +
                              "  |  Fase: " + fixedText(g.phase, 4) + "  |  " + g.activity;
    const ScopeScreen screen = openScopeScreen(title, recording, 150.0f, uiScale);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 p = screen.pos;
    const ImVec2 s = screen.size;

    for (int i = 1; i <= 11; ++i) {
        const float x = p.x + (s.x / 12.0f) * static_cast<float>(i);
        draw->AddLine(ImVec2(x, p.y), ImVec2(x, p.y + s.y), kGrid, uiScale);
    }
    for (int k = 1; k <= 7; ++k) {
        const float y = p.y + s.y * 0.125f * static_cast<float>(k);
        draw->AddLine(ImVec2(p.x, y), ImVec2(p.x + s.x, y), kGrid, uiScale);
    }
    const float y0 = p.y + s.y * 0.5f;
    draw->AddLine(ImVec2(p.x, y0), ImVec2(p.x + s.x, y0), kCentre, 1.5f * uiScale);

    const std::vector<float>& ring = g.ring;
    // At least two samples are needed for one segment. The count-1 segments span the whole width:
    // 512 samples give 511 segments, each s.x/511 wide.
    if (g.showTrace && ring.size() >= 2) {
        const std::size_t count = ring.size();
        const std::size_t segments = count - 1;
        const float dx = s.x / static_cast<float>(segments);
        // At 0.43 of the height, a sample of ±1 reaches from 7% to 93% of the screen, leaving a
        // margin at the top and bottom.
        const float amplitude = s.y * 0.43f;
        const ImU32 colour = recording ? kTraceRecording : kTraceNormal;
        // The ring's oldest sample sits at scopeIndex; walking on from there wraps once.
        std::size_t ia = static_cast<std::size_t>(g.oldest % count);
        for (std::size_t i = 0; i < segments; ++i) {
            const std::size_t ib = ia + 1 == count ? 0 : ia + 1;
            const float xa = p.x + static_cast<float>(i) * dx;
            const float xb = p.x + static_cast<float>(i + 1) * dx;
            // y is subtracted because screen y grows downward: positive samples are drawn above
            // the centre line.
            draw->AddLine(ImVec2(xa, y0 - ring[ia] * amplitude), ImVec2(xb, y0 - ring[ib] * amplitude), colour, 2.2f * uiScale);
            ia = ib;
        }
    }

    // This reserves the screen's area in the layout, so the child's content covers what was drawn.
    ImGui::Dummy(s);
    ImGui::EndChild();
}

}  // namespace veltrano
