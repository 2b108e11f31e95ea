// SPDX-License-Identifier: GPL-3.0-or-later
// Loading a sequence, following it in the state panel, and stopping it at its end.
#include "app/state/sequence_actions.h"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

#include "app/state/handover.h"
#include "app/state/open_file_actions.h"
#include "generator/aliasing.h"
#include "generator/sequence.h"
#include "persist/sequence_file.h"

namespace veltrano {

namespace {

std::string twoDigits(std::uint64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// Frames as whole seconds, rounded down, the clock a player shows: "m:ss", "h:mm:ss" from
// an hour.
std::string framesClock(std::uint64_t frames, std::uint64_t rate) {
    const std::uint64_t seconds = rate == 0 ? 0 : frames / rate;
    const std::uint64_t hours = seconds / 3600;
    const std::uint64_t minutes = seconds / 60 % 60;
    const std::string tail = twoDigits(seconds % 60);
    if (hours > 0) return std::to_string(hours) + ":" + twoDigits(minutes) + ":" + tail;
    return std::to_string(minutes) + ":" + tail;
}

}  // namespace

void loadSequenceAction(AppState& app, const PathChooser& choosePath) {
    if (app.jobs.load.busy()) return;
    endCapture(app);
    const std::optional<std::string> path = choosePath();
    if (!path || path->empty()) return;
    // The rate and the crossfade as they are at the press: the player is made in the job.
    const auto rate = static_cast<std::uint64_t>(std::max(app.sampleRateSetting, kMinSampleRate));
    const SequenceCrossfade crossfade =
        app.sound.lock()->output.fades ? SequenceCrossfade::On : SequenceCrossfade::Off;
    startLoad(
        app, *path, [rate, crossfade](LoadedFile& loaded) { prepareSequence(loaded, rate, crossfade); },
        "Caricamento sequenza non riuscito", kSequenceOutOfMemoryMessage);
}

void prepareSequence(LoadedFile& loaded, std::uint64_t rate, SequenceCrossfade crossfade) {
    loaded.kind = LoadedFile::Kind::Sequence;
    loaded.checkedSequence = readSequenceFile(loaded.path);
    if (!loaded.checkedSequence.ok) return;
    loaded.aliasing = aliasingSummary(sequenceAliasingWarnings(loaded.checkedSequence.sequence, rate));
    // Every line's plan is made here, away from the frame; the frame only hands it over.
    loaded.player = SequencePlayer(std::make_shared<const Sequence>(std::move(loaded.checkedSequence.sequence)), rate, crossfade);
}

void applyLoadedSequence(AppState& app, LoadedFile& loaded) {
    if (!loaded.checkedSequence.ok) {
        app.statusLog = "Sequenza non caricata: " + loaded.checkedSequence.message;
        return;
    }
    SequenceShown shown;
    try {
        shown.sequence = loaded.player.shared();
        shown.path = loaded.path;
        shown.reader = loaded.player;  // a copy shares the plans: the panel's own reader
        const std::uint64_t endFade =
            std::max<std::uint64_t>(1, static_cast<std::uint64_t>(loaded.player.rate() * kSequenceCrossfadeSeconds + 0.5));
        const bool fades = app.sound.lock()->output.fades;
        playInstead(app, [&](GeneratorState& g) {
            g.sequenceEndFade = fades ? endFade : 0;
            return g.playSequence(std::move(loaded.player));
        });
    } catch (const std::bad_alloc&) {
        app.statusLog = kSequenceOutOfMemoryMessage;
        return;
    }
    app.shownSequence = std::move(shown);
    app.statusLog = "Sequenza caricata: " + loaded.path;
    if (!loaded.checkedSequence.notes.empty()) {
        app.statusLog += " (" + loaded.checkedSequence.notes.front();
        const std::size_t more = loaded.checkedSequence.notes.size() - 1;
        if (more == 1) app.statusLog += " e un'altra riga";
        if (more > 1) app.statusLog += " e altre " + std::to_string(more) + " righe";
        app.statusLog += ")";
    }
    if (!loaded.aliasing.empty()) app.statusLog += " · " + loaded.aliasing;
    rememberFile(app, loaded.path);
    followSequence(app);
}

void followSequence(AppState& app) {
    if (!app.shownSequence) return;
    std::uint64_t at = 0;
    bool ended = false;
    {
        const SoundState::Locked s = app.sound.lock();
        GeneratorState& g = s->generator;
        if (g.mode != GeneratorMode::Sequence) {
            app.shownSequence.reset();
            return;
        }
        at = g.sequencePlayer.position();
        if (g.sequencePlayer.finished() && !g.paused) {
            g.stop();
            at = 0;
            ended = true;
        }
    }
    SequenceShown& shown = *app.shownSequence;
    if (ended) app.statusLog = "Sequenza terminata: " + shown.sequence->name + " (di nuovo all'inizio, in pausa).";
    if (at == shown.shownFrame) return;
    shown.shownFrame = at;
    const SequencePlayer& reader = shown.reader;
    const std::uint64_t total = reader.totalFrames();
    const std::uint64_t rate = reader.rate();
    const std::size_t line = reader.lineAt(at);
    const Sequence& sequence = *shown.sequence;
    std::string where = at >= total ? "fine" : "prima della prima riga";
    if (line < sequence.lines.size()) {
        const SequenceLine& l = sequence.lines[line];
        where = "riga " + std::to_string(l.lineNumber) + " (" + l.time + (l.glide ? ", transizione" : "") + ")";
    }
    shown.text = "Sequenza: " + sequence.name + " · " + where + " · " + framesClock(at, rate) + " / " +
                 framesClock(total, rate);
    shown.progress = total == 0 ? 0.0f : static_cast<float>(static_cast<double>(at) / static_cast<double>(total));
    // The exact instantaneous frequency, as a lock shows its fraction.
    const bool gliding = line < sequence.lines.size() && sequence.lines[line].glide;
    if (gliding || line != shown.frequencyLine) {
        const BigFraction f = reader.frequencyAt(at);
        shown.frequency = f.toDecimalString(kFrequencyDecimals);
        shown.numerator = f.num.toString();
        shown.denominator = f.den.toString();
        shown.frequencyLine = line;
    }
    app.frequencyText = shown.frequency;
    app.numeratorText = shown.numerator;
    app.denominatorText = shown.denominator;
}

}  // namespace veltrano
