// SPDX-License-Identifier: GPL-3.0-or-later
// The device combos: widgets only, the choice goes to chooseOutputDevice / chooseInputDevice.
#include "app/views/device_view.h"

#include <imgui.h>

#include <optional>
#include <string>
#include <vector>

#include "app/state/device_actions.h"

namespace veltrano {

namespace {

using ChooseDevice = void (*)(AppState&, const std::string&);

// `listed` is one of the AppState's lists, refreshed when the combo opens.
void deviceCombo(AppState& app, ButtonTrail& trail, const char* label, const std::string& chosen,
                 const std::vector<std::string>& listed, ChooseDevice choose) {
    // Copied: the choice below replaces the name it comes from.
    const std::string current = chosen;
    std::optional<std::string> picked;
    // The group gives the trail the combo's own rectangle even while its list is open.
    ImGui::BeginGroup();
    if (ImGui::BeginCombo(label, current.empty() ? kSystemDefaultDevice : current.c_str())) {
        if (ImGui::IsWindowAppearing()) refreshSoundDevices(app);
        auto entry = [&](const char* shown, const std::string& name) {
            if (ImGui::Selectable(shown, name == current)) picked = name;
            if (name == current && ImGui::IsWindowAppearing()) ImGui::SetItemDefaultFocus();
            trail.recordLastItem("widget", (std::string(label) + " > " + shown).c_str());
        };
        entry(kSystemDefaultDevice, std::string());
        for (const std::string& name : listed) entry(name.c_str(), name);
        ImGui::EndCombo();
    }
    ImGui::EndGroup();
    trail.recordLastItem("widget", label);
    if (picked && *picked != current) choose(app, *picked);
}

}  // namespace

void drawDeviceRow(AppState& app, ButtonTrail& trail) {
    const float u = app.uiScale;
    ImGui::PushItemWidth(260.0f * u);
    deviceCombo(app, trail, "Dispositivo uscita", app.outputDeviceName, app.outputDeviceList, chooseOutputDevice);
    ImGui::SameLine(0.0f, 14.0f * u);
    deviceCombo(app, trail, "Dispositivo ingresso", app.inputDeviceName, app.inputDeviceList, chooseInputDevice);
    ImGui::PopItemWidth();
}

}  // namespace veltrano
