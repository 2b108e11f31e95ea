// SPDX-License-Identifier: GPL-3.0-or-later
// AppState helpers shared by every action.
#include "app/app_state.h"

#include <algorithm>
#include <mutex>
#include <cstring>

namespace veltrano {

void AppState::setFormula(const std::string& text) {
    // Copies at most size minus one bytes so the terminator always fits; a longer text is cut to
    // kMaxFormulaLength characters.
    const std::size_t n = std::min(text.size(), formulaBuffer.size() - 1);
    std::memcpy(formulaBuffer.data(), text.data(), n);
    formulaBuffer[n] = '\0';
}

void rebuildScope(AppState& app) {
    // Clamping to 32 before the unsigned cast keeps a zero or negative zoom from becoming a huge
    // ring length.
    app.generator.resetScope(static_cast<std::uint64_t>(std::max(app.scopeZoom, 32)));
}

void endCapture(AppState& app) {
    // The sound thread also uses the input device; the caller must not already hold soundMutex.
    const std::lock_guard<std::mutex> lock(app.soundMutex);
    app.input.stopRecording();
}

}  // namespace veltrano
