// SPDX-License-Identifier: GPL-3.0-or-later
// The main window covers the whole framebuffer; the panel acts first, then the
// oscilloscope shows a copy of the ring that the sound thread keeps filling.
#include "app/views/main_frame.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>
#include <string>

#include "app/state/audio_actions.h"
#include "app/state/view_actions.h"
#include "app/views/control_panel.h"
#include "app/views/shortcuts.h"
#include "measure/notes.h"
#include "app/views/scope_view.h"
#include "app/views/power_density_view.h"
#include "app/views/scale_view.h"
#include "app/views/strobe_view.h"

namespace veltrano {

namespace {

// "Oscilloscopio", "Strobo", "Spettro", "Scala", and the spectrum's zoom beside them.
void drawViewSwitch(AppState& app, ButtonTrail& trail) {
    for (std::size_t i = 0; i < std::size(kScopeViewLabels); ++i) {
        const auto view = static_cast<ScopeView>(i);
        if (i > 0) ImGui::SameLine();
        if (ImGui::RadioButton(kScopeViewLabels[i], app.scopeView == view)) selectScopeView(app, view);
        trail.recordLastItem("button", kScopeViewLabels[i]);
    }
    if (app.scopeView == ScopeView::Spectrum) {
        ImGui::SameLine(0.0f, 24.0f * app.uiScale);
        ImGui::Checkbox(kSpectrumZoomLabel, &app.spectrumZoom);
        trail.recordLastItem("widget", kSpectrumZoomLabel);
    }
}

StrobeView strobeView(const AppState& app, bool recording) {
    StrobeView view;
    view.recording = recording;
    view.reference = app.views.strobeReference;
    view.referenceHz = app.views.strobeReferenceHz;
    view.rows = app.views.strobe;
    return view;
}

SpectrumView spectrumView(const AppState& app, bool recording) {
    SpectrumView view;
    view.recording = recording;
    const std::optional<SpectrumResult>& shown = app.views.spectrum;
    if (!shown) {
        view.message = !app.views.spectrumFailure.empty() ? app.views.spectrumFailure
                       : recording || app.views.spectrumJob.busy()
                           ? "Calcolo dello spettro..."
                           : "Nessun segnale: registra l'input, carica una traccia o blocca un tono";
        return view;
    }
    view.spectrum = &shown->spectrum;
    view.source = shown->source == SpectrumSource::Input ? "INPUT REALE (ultimi " +
                                                               std::to_string(shown->spectrum.size) + " campioni, Hann)"
                  : shown->source == SpectrumSource::Trace
                      ? "TRACCIA INTERA (media di Welch, " + std::to_string(shown->spectrum.segments) + " segmenti)"
                  : shown->source == SpectrumSource::Sequence
                      ? "SEQUENZA " + shown->name + " (rumore e parziali inclusi)"
                      : std::string("TONO BLOCCATO");
    const FineEstimate& peak = shown->peak;
    std::optional<NearestNote> note;
    if (peak.measured()) {
        view.peakHz = peak.frequency;
        view.peakLabel = fineFigureText(peak);
        note = nearestNote(peak.frequency, app.referenceHz);
        if (note) view.peakLabel += "  " + nearestNoteText(*note);
    }
    view.zoom = app.spectrumZoom;
    if (app.views.lockedHz > 0.0) {
        view.zoomCentreHz = app.views.lockedHz;
        view.zoomCentre = "tono bloccato";
    } else if (note) {
        view.zoomCentreHz = nearestNoteHz(peak.frequency, app.referenceHz);
        view.zoomCentre = note->name;
    }
    return view;
}

}  // namespace

PanelEvents drawMainFrame(AppState& app, ButtonTrail& trail, int framebufferWidth, int framebufferHeight) {
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f), ImGuiCond_None, ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(framebufferWidth), static_cast<float>(framebufferHeight)));
    // A window too small for the panel scrolls both ways instead of cutting widgets off.
    ImGui::Begin(kMainWindowTitle, nullptr,
                 ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_HorizontalScrollbar);

    // Escape closes an open combo or list before anything is drawn: the panel's own keys
    // never see it then, and nothing under the list is pressed.
    if (ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel) &&
        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) {
        ImGui::ClosePopupToLevel(0, true);
    }
    // Work finished since the last frame takes effect before anything is drawn.
    frameTick(app);
    PanelEvents events = drawControlPanel(app, trail);
    runShortcut(app, frameShortcut(), events);
    ImGui::Spacing();
    reportCaptureEnd(app);
    drawViewSwitch(app, trail);
    updateLiveViews(app, std::chrono::steady_clock::now());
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
    const char* region = app.scopeView == ScopeView::Strobe     ? "Strobo"
                         : app.scopeView == ScopeView::Spectrum ? "Spettro"
                         : app.scopeView == ScopeView::Scale    ? "PannelloScala"
                                                                : "PannelloOscilloscopio";
    trail.recordRegion(region, scopeMin, ImVec2(scopeMin.x + avail.x, scopeMin.y + height));
    ImGui::BeginChild("AreaOscilloscopio", ImVec2(0.0f, height), false, ImGuiWindowFlags_NoScrollbar);
    switch (app.scopeView) {
        case ScopeView::Strobe: drawStrobe(strobeView(app, recording), app.uiScale); break;
        case ScopeView::Spectrum: drawSpectrum(spectrumView(app, recording), app.uiScale); break;
        case ScopeView::Scale: drawScaleView(app, trail, events); break;
        default: drawScope(scope, recording, app.uiScale); break;
    }
    ImGui::EndChild();

    ImGui::End();
    return events;
}

}  // namespace veltrano
