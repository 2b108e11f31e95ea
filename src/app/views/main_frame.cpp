// SPDX-License-Identifier: GPL-3.0-or-later
// The main window covers the whole framebuffer; the panel acts first, then the
// oscilloscope shows a copy of the ring that the sound thread keeps filling.
#include "app/views/main_frame.h"

#include <imgui.h>

#include <algorithm>

#include "app/state/audio_actions.h"
#include "app/views/control_panel.h"
#include "app/views/shortcuts.h"
#include "scope/scope_view.h"

namespace veltrano {

PanelEvents drawMainFrame(AppState& app, ButtonTrail& trail, int framebufferWidth, int framebufferHeight) {
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f), ImGuiCond_None, ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(framebufferWidth), static_cast<float>(framebufferHeight)));
    // A window too small for the panel scrolls both ways instead of cutting widgets off.
    ImGui::Begin(kMainWindowTitle, nullptr,
                 ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_HorizontalScrollbar);

    // Work finished since the last frame takes effect before anything is drawn.
    applyFinishedJobs(app);
    PanelEvents events = drawControlPanel(app, trail);
    runShortcut(app, frameShortcut(), events);
    ImGui::Spacing();
    reportCaptureEnd(app);
    ScopeSnapshot scope;
    bool recording = false;
    {
        const SoundState::Locked s = app.sound.lock();
        recording = s->input.recording;
        takeScopeSnapshot(s->generator, recording, scope);
    }

    // The oscilloscope fills what is left, but never less than its minimum: past that the
    // main window scrolls.
    const ImVec2 scopeMin = ImGui::GetCursorScreenPos();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const float height = std::max(avail.y, kMinScopeHeight * app.uiScale);
    trail.recordRegion("PannelloOscilloscopio", scopeMin, ImVec2(scopeMin.x + avail.x, scopeMin.y + height));
    ImGui::BeginChild("AreaOscilloscopio", ImVec2(0.0f, height), false, ImGuiWindowFlags_NoScrollbar);
    drawScope(scope, recording, app.uiScale);
    ImGui::EndChild();

    ImGui::End();
    return events;
}

}  // namespace veltrano
