// SPDX-License-Identifier: GPL-3.0-or-later
// The save and load buttons: chooser, file, status line. A loaded content becomes what
// plays through the hand-over; a save copies the generator under the sound lock.
#include "app/state/persist_actions.h"

#include <new>
#include <utility>

#include "app/state/audio_actions.h"
#include "app/state/audio_file_actions.h"
#include "app/state/handover.h"
#include "app/state/open_file_actions.h"
#include "app/state/sequence_actions.h"
#include "generator/aliasing.h"
#include "persist/onto_file.h"

namespace veltrano {

namespace {

// A fraction up to this long goes into the formula field after a load.
constexpr std::size_t kShortFormulaLength = 120;
constexpr std::size_t kLongestReducedText = 2000;

// "num/den" in lowest terms ("num" for a whole number), or nothing when longer than
// kShortFormulaLength. Texts far longer than that are not reduced at all: the gcd of a
// file's thousands of digits is not worth the wait.
std::string shortFraction(const OntoPanelTexts& texts) {
    if (texts.numeratorText.size() + texts.denominatorText.size() > kLongestReducedText) return {};
    const BigFraction f = BigFraction::reduced(BigInt::fromString(texts.numeratorText),
                                               BigInt::fromString(texts.denominatorText));
    std::string text = f.num.toString();
    if (!(f.den == BigInt(1))) text += "/" + f.den.toString();
    return text.size() <= kShortFormulaLength ? text : std::string();
}

void applyLoadedOnto(AppState& app, LoadedFile& loaded) {
    if (!loaded.onto) {
        app.statusLog = kOntoInvalidMessage;
        return;
    }
    ToneMix mix;
    try {
        playInstead(app, [&](GeneratorState& g) { return playOntoContent(*loaded.onto, g); });
        mix = toneMix(app.sound.lock()->generator);
    } catch (const std::bad_alloc&) {
        app.statusLog = kOntoOutOfMemoryMessage;
        return;
    }
    OntoPanelTexts& texts = loaded.ontoTexts;
    // The field shows what plays now, ready to be locked again: the fraction in lowest terms,
    // or the file's name when it is too long to read there (or the file holds a trace, whose
    // fine figure then comes in).
    // A fraction too long for the field, or a trace, leaves the field as it was (the status
    // line names the file): a file name there would not lock again.
    const std::string fraction = loaded.onto->mode == GeneratorMode::Fraction ? shortFraction(texts) : std::string();
    if (!fraction.empty()) app.setFormula(fraction);
    app.numeratorText = std::move(texts.numeratorText);
    app.denominatorText = std::move(texts.denominatorText);
    app.frequencyText = std::move(texts.frequencyText);
    app.sampleRateSetting = static_cast<std::int32_t>(static_cast<std::uint32_t>(loaded.onto->sampleRate));
    std::optional<MeasurementTarget> target;
    if (loaded.onto->mode == GeneratorMode::Trace) target = MeasurementTarget{app.formula(), false};
    startMeasurement(app, std::move(target));
    app.statusLog = "File .onto caricato: " + loaded.path;
    if (loaded.onto->mode == GeneratorMode::Fraction) {
        const OntoContent& c = *loaded.onto;
        // The format reads a zero denominator as 1 (N : 0 = N): the status says so.
        if (c.denominator.isZero()) app.statusLog += " (denominatore 0 letto come 1)";
        const std::string aliasing =
            aliasingSummary(aliasingWarnings(soundingTone(c.numerator, c.denominator, mix), c.sampleRate));
        if (!aliasing.empty()) app.statusLog += " · " + aliasing;
    }
    rememberFile(app, loaded.path);
}

}  // namespace

void saveOntoAction(AppState& app, const PathChooser& choosePath) {
    // A running capture goes on: saving reads only the generator.
    GeneratorMode mode = GeneratorMode::Idle;
    bool emptyTrace = false;
    {
        const SoundState::Locked s = app.sound.lock();
        mode = s->generator.mode;
        emptyTrace = s->generator.trace.empty();
    }
    if (mode == GeneratorMode::Sequence) {
        app.statusLog = "Una sequenza non si salva come .onto: il suo file .sequenza la contiene già.";
        return;
    }
    // Said before any chooser opens.
    if (mode == GeneratorMode::Idle || (mode == GeneratorMode::Trace && emptyTrace)) {
        app.statusLog = kNothingToSaveStatus;
        return;
    }
    const std::optional<std::string> path = choosePath();
    if (!path || path->empty()) return;
    try {
        // Copied under the lock, encoded and written without it.
        GeneratorState snapshot = app.sound.lock()->generator;
        SaveFailure failure;
        const SaveOutcome saved = writeOntoFile(*path, snapshot, &failure);
        app.statusLog = saved == SaveOutcome::Saved ? "File .onto salvato: " + *path : saveFailureMessage(saved, failure);
        if (saved == SaveOutcome::Saved) rememberFile(app, *path);
    } catch (const std::bad_alloc&) {
        // The copy or a fraction's texts did not fit; nothing is written then.
        app.statusLog = kOntoOutOfMemoryMessage;
    }
}

void loadOntoAction(AppState& app, const PathChooser& choosePath) {
    if (app.jobs.load.busy()) return;
    endCapture(app);
    const std::optional<std::string> path = choosePath();
    if (!path || path->empty()) return;
    startLoad(
        app, *path,
        [](LoadedFile& loaded) {
            loaded.kind = LoadedFile::Kind::Onto;
            loaded.onto = readOntoContent(loaded.path);
            if (loaded.onto) loaded.ontoTexts = ontoPanelTexts(*loaded.onto);
        },
        "Caricamento .onto non riuscito", kOntoOutOfMemoryMessage);
}

void startLoad(AppState& app, const std::string& path, std::function<void(LoadedFile&)> read, const char* failure,
               const char* outOfMemory) {
    std::string error;
    const bool started = app.jobs.load.start(
        [path, read = std::move(read)](JobContext&) {
            LoadedFile loaded;
            loaded.path = path;
            read(loaded);
            return loaded;
        },
        failure, error, outOfMemory);
    app.statusLog = started ? "Caricamento in corso: " + path : error;
}

void finishLoad(AppState& app) {
    if (!app.jobs.load.ready()) return;
    JobOutcome<LoadedFile> outcome = app.jobs.load.take();
    if (!outcome.value) {
        app.statusLog = outcome.error;
        return;
    }
    switch (outcome.value->kind) {
        case LoadedFile::Kind::Onto:
            applyLoadedOnto(app, *outcome.value);
            break;
        case LoadedFile::Kind::Sequence:
            applyLoadedSequence(app, *outcome.value);
            break;
        case LoadedFile::Kind::Audio:
            applyLoadedAudio(app, *outcome.value);
            break;
        case LoadedFile::Kind::Capture:
            applyLoadedCapture(app, *outcome.value);
            break;
    }
}

}  // namespace veltrano
