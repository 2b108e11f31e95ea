// Drawing of the needle transport; every button calls its action in audio_actions.
#include "app/needle_transport.h"

#include <imgui.h>

#include <algorithm>
#include <limits>
#include <string>

#include "app/audio_actions.h"
#include "generator/number_text.h"

namespace veltrano {

void drawNeedleTransport(AppState& app, ButtonTrail& trail) {
    GeneratorState& g = app.generator;
    if (g.mode == GeneratorMode::Idle) return;

    ImGui::Spacing();
    ImGui::Separator();
    ImGui::TextColored(ImVec4(0.29f, 0.87f, 0.5f, 1.0f), "CONTROLLO PUNTINA & TRASPORTO:");
    const float u = app.uiScale;

    if (trailButton(trail, "<< INDIETRO (-2s)", ImVec2(140 * u, 32 * u))) needleBack(app);
    ImGui::SameLine(0, 8 * u);
    if (g.paused) {
        if (trailButton(trail, "PLAY >", ImVec2(105 * u, 32 * u))) needlePlay(app);
    } else {
        if (trailButton(trail, "PAUSA ||", ImVec2(105 * u, 32 * u))) needlePause(app);
    }
    ImGui::SameLine(0, 8 * u);
    if (trailButton(trail, "STOP [ ]", ImVec2(95 * u, 32 * u))) needleStop(app);
    ImGui::SameLine(0, 8 * u);
    if (trailButton(trail, "AVANTI (+2s) >>", ImVec2(140 * u, 32 * u))) needleForward(app);

    if (g.mode == GeneratorMode::Trace && !g.trace.empty()) {
        ImGui::SameLine(0, 16 * u);
        ImGui::PushItemWidth(260 * u);
        // An index past int cannot be shown; such a trace scrubs over its first part.
        const int length = static_cast<int>(std::min<std::size_t>(g.trace.size(), std::numeric_limits<int>::max()));
        int position = static_cast<int>(g.tracePosition);
        const float rate = static_cast<float>(g.sampleRate);
        // The slider shows position and length in seconds instead of the raw index.
        const std::string shown = fixedText(static_cast<float>(position) / rate, 2) + "s / " +
                                  fixedText(static_cast<float>(g.trace.size()) / rate, 2) + "s";
        const bool moved = ImGui::SliderInt("##scrub", &position, 0, length - 1, shown.c_str());
        trail.recordLastItem("widget", "##scrub");
        if (moved) needleScrub(app, position);
        ImGui::PopItemWidth();
    }
}

}  // namespace veltrano
