// SPDX-License-Identifier: GPL-3.0-or-later
// The calibration's widgets and state lines: each widget calls its action.
#include "app/views/calibration_view.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "app/state/calibration_actions.h"

namespace veltrano {

namespace {

const ImVec4 kClockViolet(0.78f, 0.66f, 1.0f, 1.0f);

int lineCount(const std::string& text) {
    if (text.empty()) return 0;
    return 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

void drawCalibrationControls(AppState& app, ButtonTrail& trail) {
    const float u = app.uiScale;
    bool locked = false;
    {
        const SoundState::Locked s = app.sound.lock();
        locked = s->generator.mode == GeneratorMode::Fraction;
    }
    ImGui::SameLine(0.0f, 14.0f * u);
    // While it runs the button cancels, and says so; both labels get one width, so nothing
    // after them moves.
    const bool running = calibrationRunning(app);
    const ImVec2 size(ImGui::CalcTextSize(kCalibrationCancelLabel).x + 2.0f * ImGui::GetStyle().FramePadding.x, 0.0f);
    ImGui::BeginDisabled(!locked && !running);
    if (running) {
        if (trailButton(trail, kCalibrationCancelLabel, size)) cancelCalibration(app);
    } else if (trailButton(trail, "CALIBRA SCHEDA", size)) {
        pressCalibrate(app);
    }
    ImGui::EndDisabled();
    if (!locked && !running && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        ImGui::SetTooltip("%s", kCalibrationDisabledWhy);
    }
    ImGui::SameLine(0.0f, 8.0f * u);
    ImGui::PushItemWidth(90.0f * u);
    ImGui::InputInt("Durata calibrazione (s)", &app.calibrationSeconds, 1, 10);
    trail.recordLastItem("widget", "Durata calibrazione (s)");
    ImGui::PopItemWidth();
    app.calibrationSeconds = std::clamp(app.calibrationSeconds, kMinCalibrationSeconds, kMaxCalibrationSeconds);
    ImGui::SameLine(0.0f, 10.0f * u);
    // Without a usable figure for these devices the box is greyed and unticked on screen (the
    // choice itself is kept for when there is one), and its tooltip says why.
    const ClockCorrectionChoice choice = clockCorrectionChoice(app);
    bool ticked = choice.usable && app.clockCorrection;
    ImGui::BeginDisabled(!choice.usable);
    if (ImGui::Checkbox("Correggi clock", &ticked)) {
        app.clockCorrection = ticked;
        applyClockCorrection(app);
    }
    ImGui::EndDisabled();
    trail.recordLastItem("widget", "Correggi clock");
    // Enabled, the box has its help (control_help.cpp); greyed, it says why.
    if (!choice.usable && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        ImGui::SetTooltip("%s", choice.why.c_str());
    }
}

float calibrationLinesHeight(AppState& app) {
    const int lines = lineCount(calibrationSummary(app)) + lineCount(cardFrequencyText(app));
    return static_cast<float>(lines) * ImGui::GetTextLineHeightWithSpacing();
}

void drawCalibrationLines(AppState& app, ButtonTrail& trail) {
    const std::string summary = calibrationSummary(app);
    if (!summary.empty()) {
        ImGui::TextColored(kClockViolet, "%s", summary.c_str());
        trail.recordLastItem("region", "calibrazione");
    }
    const std::string played = cardFrequencyText(app);
    if (!played.empty()) ImGui::TextColored(kClockViolet, "%s", played.c_str());
}

}  // namespace veltrano
