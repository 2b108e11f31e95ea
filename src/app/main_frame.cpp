// The main window covers the whole framebuffer; the panel acts first, then the sound pump
// produces this frame's samples, then the oscilloscope shows them.
#include "app/main_frame.h"

#include <imgui.h>

#include "app/sound_pump.h"
#include "scope/scope_view.h"

namespace veltrano {

PanelEvents drawMainFrame(AppState& app, ButtonTrail& trail, int framebufferWidth, int framebufferHeight) {
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f), ImGuiCond_None, ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(framebufferWidth), static_cast<float>(framebufferHeight)));
    ImGui::Begin(kMainWindowTitle, nullptr,
                 ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse);

    const PanelEvents events = drawControlPanel(app, trail);
    ImGui::Spacing();
    runSoundPump(app);

    const ImVec2 scopeMin = ImGui::GetCursorScreenPos();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    trail.recordRegion("PannelloOscilloscopio", scopeMin, ImVec2(scopeMin.x + avail.x, scopeMin.y + avail.y));
    drawScope(app.generator, app.input.recording, app.uiScale);

    ImGui::End();
    return events;
}

}  // namespace veltrano
