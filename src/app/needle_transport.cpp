// Drawing of the needle transport; every button calls its action in audio_actions.
#include "app/needle_transport.h"

#include <imgui.h>

#include <cstdio>

#include "app/audio_actions.h"

namespace veltrano {

void drawNeedleTransport(AppState& app, ButtonTrail& trail) {
    GeneratorState& g = app.generator;
    if (g.mode == 0) return;

    ImGui::Spacing();
    ImGui::Separator();
    ImGui::TextColored(ImVec4(0.29f, 0.87f, 0.5f, 1.0f), "CONTROLLO PUNTINA & TRASPORTO:");

    if (trailButton(trail, "<< INDIETRO (-2s)", ImVec2(140, 32))) needleBack(app);
    ImGui::SameLine(0, 8);
    if (g.paused) {
        if (trailButton(trail, "PLAY >", ImVec2(105, 32))) needlePlay(app);
    } else {
        if (trailButton(trail, "PAUSA ||", ImVec2(105, 32))) needlePause(app);
    }
    ImGui::SameLine(0, 8);
    if (trailButton(trail, "STOP [ ]", ImVec2(95, 32))) needleStop(app);
    ImGui::SameLine(0, 8);
    if (trailButton(trail, "AVANTI (+2s) >>", ImVec2(140, 32))) needleForward(app);

    if (g.mode == 2 && !g.trace.empty()) {
        ImGui::SameLine(0, 16);
        ImGui::PushItemWidth(260);
        // Position and length in seconds, so that a typed value (ctrl+click) is in seconds too:
        // the value's own "%.2f" is what the user reads and types, the length follows as text.
        const float rate = static_cast<float>(g.sampleRate);
        float seconds = static_cast<float>(g.tracePosition) / rate;
        const float last = static_cast<float>(g.trace.size() - 1) / rate;
        char format[64];
        std::snprintf(format, sizeof format, "%%.2fs / %.2fs", static_cast<float>(g.trace.size()) / rate);
        const bool moved =
            ImGui::SliderFloat("##scrub", &seconds, 0.0f, last, format, ImGuiSliderFlags_NoRoundToFormat);
        trail.recordLastItem("widget", "##scrub");
        if (moved) needleScrubSeconds(app, seconds);
        ImGui::PopItemWidth();
    }
}

}  // namespace veltrano
