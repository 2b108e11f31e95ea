// SPDX-License-Identifier: GPL-3.0-or-later
// The save and load buttons: chooser, file, status line.
#include "app/persist_actions.h"

#include <mutex>
#include <new>

#include "app/audio_file_actions.h"
#include "persist/onto_file.h"

namespace veltrano {

void saveOntoAction(AppState& app, const PathChooser& choosePath) {
    // A running capture goes on: saving reads only the generator.
    const std::optional<std::string> path = choosePath();
    if (!path || path->empty()) return;
    try {
        // Encoded under the lock, written without it.
        std::optional<std::vector<std::uint8_t>> bytes;
        {
            const std::lock_guard<std::mutex> lock(app.soundMutex);
            bytes = encodeOntoBytes(app.generator);
        }
        const SaveOutcome saved = bytes ? writeFileAtomically(*path, *bytes) : SaveOutcome::Failed;
        app.statusLog = saved == SaveOutcome::Saved ? "File .onto salvato: " + *path : saveFailureMessage(saved);
    } catch (const std::bad_alloc&) {
        // A long trace is encoded whole before it is written; nothing is written then.
        app.statusLog = kOntoOutOfMemoryMessage;
    }
}

void loadOntoAction(AppState& app, const PathChooser& choosePath) {
    endCapture(app);
    const std::optional<std::string> path = choosePath();
    if (!path || path->empty()) return;
    // Read and parsed without the lock; only handing the content to the generator holds it.
    std::optional<OntoContent> content;
    try {
        content = readOntoContent(*path);
    } catch (const std::bad_alloc&) {
        // A legal trace may still not fit; the generator and the panel are left as they were.
        app.statusLog = kOntoOutOfMemoryMessage;
        return;
    }
    if (content) {
        OntoPanelTexts texts;
        try {
            const std::lock_guard<std::mutex> lock(app.soundMutex);
            app.output.beginCrossfade(app.generator);
            texts = applyOntoContent(*content, app.generator, app.scopeZoom);
            ++app.generatorReplacements;
        } catch (const std::bad_alloc&) {
            app.statusLog = kOntoOutOfMemoryMessage;
            return;
        }
        app.numeratorText = std::move(texts.numeratorText);
        app.denominatorText = std::move(texts.denominatorText);
        app.frequencyText = std::move(texts.frequencyText);
        app.sampleRateSetting = static_cast<std::int32_t>(static_cast<std::uint32_t>(app.generator.sampleRate));
        updateFineEstimate(app);
        app.statusLog = "File .onto caricato: " + *path;
    } else {
        app.statusLog = kOntoInvalidMessage;
    }
}

}  // namespace veltrano
