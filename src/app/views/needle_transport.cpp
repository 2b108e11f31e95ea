// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing of the needle transport; every button calls its action in audio_actions.
#include "app/views/needle_transport.h"

#include <imgui.h>

#include <cstdint>
#include <string>

#include "app/state/audio_actions.h"
#include "base/number_text.h"

namespace veltrano {

void drawNeedleTransport(AppState& app, ButtonTrail& trail) {
    // What the row shows, read once; the sound thread moves the needle meanwhile.
    GeneratorMode mode = GeneratorMode::Idle;
    bool paused = false;
    std::uint64_t length = 0;
    std::uint64_t position = 0;
    std::uint64_t sampleRate = 1;
    {
        const SoundState::Locked s = app.sound.lock();
        const GeneratorState& g = s->generator;
        mode = g.mode;
        paused = g.paused;
        length = g.trace.size();
        position = g.tracePosition;
        sampleRate = g.sampleRate;
    }
    if (mode == GeneratorMode::Idle) return;

    ImGui::Spacing();
    ImGui::Separator();
    ImGui::TextColored(ImVec4(0.29f, 0.87f, 0.5f, 1.0f), "CONTROLLO PUNTINA & TRASPORTO:");
    const float u = app.uiScale;

    if (trailButton(trail, "<< INDIETRO (-2s)", ImVec2(140 * u, 32 * u))) needleBack(app);
    ImGui::SameLine(0, 8 * u);
    if (paused) {
        if (trailButton(trail, "PLAY >", ImVec2(105 * u, 32 * u))) needlePlay(app);
    } else {
        if (trailButton(trail, "PAUSA ||", ImVec2(105 * u, 32 * u))) needlePause(app);
    }
    ImGui::SameLine(0, 8 * u);
    if (trailButton(trail, "STOP [ ]", ImVec2(95 * u, 32 * u))) needleStop(app);
    ImGui::SameLine(0, 8 * u);
    if (trailButton(trail, "AVANTI (+2s) >>", ImVec2(140 * u, 32 * u))) needleForward(app);

    if (mode == GeneratorMode::Trace && length > 0) {
        ImGui::SameLine(0, 16 * u);
        ImGui::PushItemWidth(260 * u);
        // Position and length in seconds, so that a typed value (ctrl+click) is in seconds too:
        // the value's own "%.2f" is what the user reads and types, the length follows as text.
        const float rate = static_cast<float>(sampleRate);
        float seconds = static_cast<float>(position) / rate;
        const float last = static_cast<float>(length - 1) / rate;
        const std::string format = "%.2fs / " + fixedText(static_cast<float>(length) / rate, 2) + "s";
        const bool moved =
            ImGui::SliderFloat("##scrub", &seconds, 0.0f, last, format.c_str(), ImGuiSliderFlags_NoRoundToFormat);
        trail.recordLastItem("widget", "##scrub");
        if (moved) needleScrubSeconds(app, seconds);
        ImGui::PopItemWidth();
    }
}

}  // namespace veltrano
