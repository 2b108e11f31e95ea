// The main window covers the whole framebuffer; the panel acts first, then the
// oscilloscope shows a copy of the ring that the sound thread keeps filling.
#include "app/main_frame.h"

#include <imgui.h>

#include <mutex>

#include "app/audio_actions.h"
#include "app/control_panel.h"
#include "scope/scope_view.h"

namespace veltrano {

void drawMainFrame(AppState& app, ButtonTrail& trail, int framebufferWidth, int framebufferHeight) {
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f), ImGuiCond_None, ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(framebufferWidth), static_cast<float>(framebufferHeight)));
    ImGui::Begin(kMainWindowTitle, nullptr,
                 ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse);

    drawControlPanel(app, trail);
    ImGui::Spacing();
    reportCaptureEnd(app);
    ScopeSnapshot scope;
    {
        const std::lock_guard<std::mutex> lock(app.soundMutex);
        takeScopeSnapshot(app.generator, app.input.recording, scope);
    }

    const ImVec2 scopeMin = ImGui::GetCursorScreenPos();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    trail.recordRegion("PannelloOscilloscopio", scopeMin, ImVec2(scopeMin.x + avail.x, scopeMin.y + avail.y));
    drawScope(scope, app.input.recording);

    ImGui::End();
}

}  // namespace veltrano
