// Drawing of the needle transport; every button calls its action in audio_actions.
#include "app/needle_transport.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <mutex>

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
        // An index past int cannot be shown; such a trace scrubs over its first part.
        const int length = static_cast<int>(std::min<std::size_t>(g.trace.size(), std::numeric_limits<int>::max()));
        int position = 0;
        {
            const std::lock_guard<std::mutex> lock(app.soundMutex);  // the sound thread moves the needle
            position = static_cast<int>(g.tracePosition);
        }
        const float rate = static_cast<float>(g.sampleRate);
        // The slider shows position and length in seconds instead of the raw index.
        char shown[64];
        std::snprintf(shown, sizeof shown, "%.2fs / %.2fs", static_cast<float>(position) / rate,
                      static_cast<float>(g.trace.size()) / rate);
        const bool moved = ImGui::SliderInt("##scrub", &position, 0, length - 1, shown);
        trail.recordLastItem("widget", "##scrub");
        if (moved) needleScrub(app, position);
        ImGui::PopItemWidth();
    }
}

}  // namespace veltrano
