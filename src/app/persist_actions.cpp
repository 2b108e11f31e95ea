// The save and load buttons: chooser, file, status line.
#include "app/persist_actions.h"

#include <mutex>

#include "persist/onto_file.h"

namespace veltrano {

void saveOntoAction(AppState& app, const PathChooser& choosePath) {
    // A running capture goes on: saving reads only the generator.
    const std::optional<std::string> path = choosePath();
    if (!path || path->empty()) return;
    // Encoded under the lock, written without it.
    std::optional<std::vector<std::uint8_t>> bytes;
    {
        const std::lock_guard<std::mutex> lock(app.soundMutex);
        bytes = encodeOntoBytes(app.generator);
    }
    if (bytes && writeFileAtomically(*path, *bytes)) {
        app.statusLog = "File .onto salvato: " + *path;
    } else {
        app.statusLog = "Errore salvataggio file .onto.";
    }
}

void loadOntoAction(AppState& app, const PathChooser& choosePath) {
    {
        const std::lock_guard<std::mutex> lock(app.soundMutex);
        app.input.stopRecording();
    }
    const std::optional<std::string> path = choosePath();
    if (!path || path->empty()) return;
    // Read and parsed without the lock; only handing the content to the generator holds it.
    const std::optional<OntoContent> content = readOntoContent(*path);
    if (content) {
        OntoPanelTexts texts;
        {
            const std::lock_guard<std::mutex> lock(app.soundMutex);
            app.output.beginCrossfade(app.generator);
            texts = applyOntoContent(*content, app.generator, app.scopeZoom);
        }
        app.numeratorText = std::move(texts.numeratorText);
        app.denominatorText = std::move(texts.denominatorText);
        app.frequencyText = std::move(texts.frequencyText);
        app.sampleRateSetting = static_cast<std::int32_t>(static_cast<std::uint32_t>(app.generator.sampleRate));
        app.statusLog = "File .onto caricato: " + *path;
    } else {
        app.statusLog = "Formato .onto non valido.";
    }
}

}  // namespace veltrano
