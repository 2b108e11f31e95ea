// The save and load buttons: chooser, file, status line.
#include "app/persist_actions.h"

#include "persist/onto_file.h"

namespace veltrano {

void saveOntoAction(AppState& app, const PathChooser& choosePath) {
    // A running capture goes on: saving reads only the generator.
    const std::optional<std::string> path = choosePath();
    if (!path || path->empty()) return;
    if (writeOntoFile(*path, app.generator)) {
        app.statusLog = "File .onto salvato: " + *path;
    } else {
        app.statusLog = "Errore salvataggio file .onto.";
    }
}

void loadOntoAction(AppState& app, const PathChooser& choosePath) {
    app.input.stopRecording();
    const std::optional<std::string> path = choosePath();
    if (!path || path->empty()) return;
    if (readOntoFile(*path, app.generator, app.numeratorText, app.denominatorText, app.frequencyText,
                     app.scopeZoom)) {
        app.sampleRateSetting = static_cast<std::int32_t>(static_cast<std::uint32_t>(app.generator.sampleRate));
        app.statusLog = "File .onto caricato: " + *path;
    } else {
        app.statusLog = "Formato .onto non valido.";
    }
}

}  // namespace veltrano
