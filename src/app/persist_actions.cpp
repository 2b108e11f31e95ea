// The save and load buttons: chooser, file, status line.
#include "app/persist_actions.h"

#include <new>

#include "app/audio_file_actions.h"
#include "persist/onto_file.h"

namespace veltrano {

void saveOntoAction(AppState& app, const PathChooser& choosePath) {
    // A running capture goes on: saving reads only the generator.
    const std::optional<std::string> path = choosePath();
    if (!path || path->empty()) return;
    try {
        const SaveOutcome saved = writeOntoFile(*path, app.generator);
        app.statusLog = saved == SaveOutcome::Saved ? "File .onto salvato: " + *path : saveFailureMessage(saved);
    } catch (const std::bad_alloc&) {
        // A long trace is encoded whole before it is written; nothing is written then.
        app.statusLog = kOntoOutOfMemoryMessage;
    }
}

void loadOntoAction(AppState& app, const PathChooser& choosePath) {
    app.input.stopRecording();
    const std::optional<std::string> path = choosePath();
    if (!path || path->empty()) return;
    bool loaded = false;
    try {
        loaded = readOntoFile(*path, app.generator, app.numeratorText, app.denominatorText, app.frequencyText,
                              app.scopeZoom);
    } catch (const std::bad_alloc&) {
        // A legal trace may still not fit; the generator and the panel are left as they were.
        app.statusLog = kOntoOutOfMemoryMessage;
        return;
    }
    if (loaded) {
        app.sampleRateSetting = static_cast<std::int32_t>(static_cast<std::uint32_t>(app.generator.sampleRate));
        updateFineEstimate(app);
        app.statusLog = "File .onto caricato: " + *path;
    } else {
        app.statusLog = kOntoInvalidMessage;
    }
}

}  // namespace veltrano
