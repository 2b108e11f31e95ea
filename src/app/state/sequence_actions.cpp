// SPDX-License-Identifier: GPL-3.0-or-later
// Loading a sequence, following it in the state panel, and stopping it at its end.
#include "app/state/sequence_actions.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "app/state/open_file_actions.h"
#include "fileio/whole_file.h"
#include "generator/sequence.h"

namespace veltrano {

namespace {

std::string twoDigits(std::uint64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// Frames as whole seconds, rounded down: the clock a player shows.
std::string framesClock(std::uint64_t frames, std::uint64_t rate) { return clockText(rate == 0 ? 0 : frames / rate); }

}  // namespace

std::string clockText(std::uint64_t seconds) {
    const std::uint64_t hours = seconds / 3600;
    const std::uint64_t minutes = seconds / 60 % 60;
    const std::string tail = twoDigits(seconds % 60);
    if (hours > 0) return std::to_string(hours) + ":" + twoDigits(minutes) + ":" + tail;
    return std::to_string(minutes) + ":" + tail;
}

void loadSequenceAction(AppState& app, const PathChooser& choosePath) {
    if (app.jobs.load.busy()) return;
    endCapture(app);
    const std::optional<std::string> path = choosePath();
    if (!path || path->empty()) return;
    startLoad(app, *path, readSequenceFile, "Caricamento sequenza non riuscito", kSequenceOutOfMemoryMessage);
}

void readSequenceFile(LoadedFile& loaded) {
    loaded.kind = LoadedFile::Kind::Sequence;
    std::vector<std::uint8_t> bytes;
    if (!readWholeFile(loaded.path, bytes, kMaxSequenceFileBytes)) {
        loaded.sequence.message = "Sequenza non leggibile (file mancante, non ordinario o oltre 64 MB): " + loaded.path;
        return;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    loaded.sequence = checkSequence(text, std::filesystem::path(loaded.path).filename().string());
}

void applyLoadedSequence(AppState& app, LoadedFile& loaded) {
    if (!loaded.sequence.ok) {
        app.statusLog = "Sequenza non caricata: " + loaded.sequence.message;
        return;
    }
    endCapture(app);
    SequencePlayer previous;  // its sequence is let go after the lock, not under it
    SequenceShown shown;
    try {
        auto sequence = std::make_shared<const Sequence>(std::move(loaded.sequence.sequence));
        const auto rate = static_cast<std::uint64_t>(std::max(app.sampleRateSetting, kMinSampleRate));
        shown.sequence = sequence;
        shown.path = loaded.path;
        const SoundState::Locked s = app.sound.lock();
        const SequenceCrossfade crossfade = s->output.fades ? SequenceCrossfade::On : SequenceCrossfade::Off;
        shown.reader = SequencePlayer(sequence, rate, crossfade);
        s->output.beginCrossfade(s->generator);
        previous = s->generator.playSequence(sequence, rate, crossfade);
        s->generator.sequenceEndFade =
            s->output.fades ? std::max<std::uint64_t>(1, static_cast<std::uint64_t>(rate * kSequenceCrossfadeSeconds + 0.5))
                            : 0;
    } catch (const std::bad_alloc&) {
        app.statusLog = kSequenceOutOfMemoryMessage;
        return;
    }
    ++app.generatorReplacements;
    app.sequence = std::move(shown);
    app.fineEstimateText.clear();
    app.fineFrequencyText.clear();
    app.fineWarningText.clear();
    app.traceChannels.reset();
    app.statusLog = "Sequenza caricata: " + loaded.path;
    rememberFile(app, loaded.path);
    followSequence(app);
}

void followSequence(AppState& app) {
    if (!app.sequence) return;
    std::uint64_t at = 0;
    bool ended = false;
    {
        const SoundState::Locked s = app.sound.lock();
        GeneratorState& g = s->generator;
        if (g.mode != GeneratorMode::Sequence) {
            app.sequence.reset();
            return;
        }
        at = g.sequence.position();
        if (g.sequence.finished() && !g.paused) {
            g.stop();
            at = 0;
            ended = true;
        }
    }
    SequenceShown& shown = *app.sequence;
    if (ended) app.statusLog = "Sequenza terminata: " + shown.sequence->name + " (di nuovo all'inizio, in pausa).";
    if (at == shown.shownFrame) return;
    shown.shownFrame = at;
    const SequencePlayer& reader = shown.reader;
    const std::uint64_t total = reader.totalFrames();
    const std::uint64_t rate = reader.rate();
    const std::size_t line = reader.lineAt(at);
    const Sequence& sequence = *shown.sequence;
    std::string where = "prima della prima riga";
    if (line < sequence.lines.size()) {
        const SequenceLine& l = sequence.lines[line];
        where = "riga " + std::to_string(l.lineNumber) + " (" + l.time + (l.glide ? ", transizione" : "") + ")";
    }
    shown.text = "Sequenza: " + sequence.name + " · " + where + " · " + framesClock(at, rate) + " / " +
                 framesClock(total, rate);
    shown.progress = total == 0 ? 0.0f : static_cast<float>(static_cast<double>(at) / static_cast<double>(total));
    // The exact instantaneous frequency, as a lock shows its fraction.
    const BigFraction f = reader.frequencyAt(at);
    app.frequencyText = f.toDecimalString(kFrequencyDecimals);
    app.numeratorText = f.num.toString();
    app.denominatorText = f.den.toString();
}

}  // namespace veltrano
