// SPDX-License-Identifier: GPL-3.0-or-later
// Ctrl+O, Ctrl+S, Ctrl+E, Ctrl+Enter, Space and Ctrl+Q.
#include "app/views/shortcuts.h"

#include <imgui.h>

#include "app/state/audio_actions.h"
#include "app/jobs/lock_job.h"
#include "app/views/audio_file_view.h"

namespace veltrano {

namespace {

// No repeat: a held key acts once.
bool pressed(int key) { return ImGui::IsKeyPressed(key, false); }

}  // namespace

Shortcut frameShortcut() {
    const ImGuiIO& io = ImGui::GetIO();
    // Ctrl alone: Ctrl+Shift or Ctrl+Alt belong to the text field or the desktop.
    if (io.KeyCtrl && !io.KeyShift && !io.KeyAlt) {
        if (pressed(kKeyO)) return Shortcut::OpenOnto;
        if (pressed(kKeyS)) return Shortcut::SaveOnto;
        if (pressed(kKeyE)) return Shortcut::ExportAudio;
        if (pressed(kKeyQ)) return Shortcut::Quit;
        // In the formula field Ctrl+Enter ends the editing (a plain Enter is a new line).
        if (pressed(kKeyEnter) || pressed(kKeyPadEnter)) return Shortcut::LockFormula;
        return Shortcut::None;
    }
    if (!io.KeyCtrl && !io.KeyAlt && !io.KeySuper && pressed(kKeySpace) && !io.WantTextInput &&
        !ImGui::IsAnyItemActive()) {
        return Shortcut::TogglePlayback;
    }
    return Shortcut::None;
}

void runShortcut(AppState& app, Shortcut shortcut, PanelEvents& events) {
    switch (shortcut) {
        case Shortcut::None:
            break;
        case Shortcut::OpenOnto:
            openOntoWithChooser(app, events);
            break;
        case Shortcut::SaveOnto:
            saveOntoWithChooser(app, events);
            break;
        case Shortcut::ExportAudio:
            exportAudioWithChooser(app, events);
            break;
        case Shortcut::LockFormula:
            startLock(app, LockKind::Direct);
            break;
        case Shortcut::TogglePlayback:
            togglePlayback(app);
            break;
        case Shortcut::Quit:
            events.quit = true;
            break;
    }
}

}  // namespace veltrano
