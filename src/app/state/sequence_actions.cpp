// SPDX-License-Identifier: GPL-3.0-or-later
// Loading a sequence, following it in the state panel, and stopping it at its end.
#include "app/state/sequence_actions.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "app/state/handover.h"
#include "app/state/open_file_actions.h"
#include "generator/aliasing.h"
#include "generator/sequence.h"
#include "persist/sequence_file.h"

namespace veltrano {

namespace {

std::string twoDigits(std::uint64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// A line as the panel names it: its number and formula (cut when long), "transizione"
// when it glides.
std::string lineName(const SequenceLine& l) {
    constexpr std::size_t kLongestFormula = 32;
    std::string formula = l.formula;
    if (formula.size() > kLongestFormula) {
        // Cut on a character's first byte, never inside a UTF-8 sequence.
        std::size_t cut = kLongestFormula;
        while (cut > 0 && (static_cast<unsigned char>(formula[cut]) & 0xC0) == 0x80) --cut;
        formula = formula.substr(0, cut) + "…";
    }
    return "riga " + std::to_string(l.lineNumber) + " (" + formula + (l.glide ? ", transizione" : "") + ")";
}

// "ora riga 2 (440, transizione) · poi riga 3 (880) alle 0:01", "ora … · poi fine alle 0:02".
std::string nowAndNext(const Sequence& sequence, std::size_t line, std::uint64_t at, std::uint64_t total,
                       std::uint64_t rate) {
    if (at >= total) return "fine";
    const std::size_t next = line < sequence.lines.size() ? line + 1 : 0;
    std::string text = line < sequence.lines.size() ? "ora " + lineName(sequence.lines[line]) : "ora prima della prima riga";
    if (next < sequence.lines.size()) {
        const SequenceLine& n = sequence.lines[next];
        return text + " · poi " + lineName(n) + " alle " + framesClock(sequenceFrame(n.start, rate), rate);
    }
    return text + " · poi fine alle " + framesClock(total, rate);
}

// The values the line sounding at `at` plays there: inside a glide each moves linearly to
// the next line's, as the player moves them.
SequenceLevelsShown valuesAt(const Sequence& sequence, std::size_t line, std::uint64_t at, std::uint64_t rate) {
    SequenceLevelsShown shown;
    if (line >= sequence.lines.size()) return shown;
    const SequenceLine& l = sequence.lines[line];
    const SequenceValues& a = l.values;
    const SequenceValues& b = l.glide && line + 1 < sequence.lines.size() ? sequence.lines[line + 1].values : a;
    double t = 0.0;
    if (&a != &b) {
        const std::uint64_t from = sequenceFrame(l.start, rate);
        const std::uint64_t to = sequenceFrame(sequence.lines[line + 1].start, rate);
        if (to > from) t = static_cast<double>(at - std::min(at, from)) / static_cast<double>(to - from);
    }
    const auto mix = [t](double x, double y) { return static_cast<float>(x + (y - x) * std::clamp(t, 0.0, 1.0)); };
    shown.fundamental = mix(a.fundamental, b.fundamental);
    shown.octave = mix(a.octave, b.octave);
    shown.fifth = mix(a.fifth, b.fifth);
    shown.phi = mix(a.phi, b.phi);
    shown.volume = mix(a.volume, b.volume);
    shown.noiseLevel = mix(a.noiseLevel, b.noiseLevel);
    shown.noise = a.noise;
    shown.binauralHz = mix(toDouble(a.binaural), toDouble(b.binaural));
    return shown;
}

}  // namespace

std::string framesClock(std::uint64_t frames, std::uint64_t rate) {
    const std::uint64_t seconds = rate == 0 ? 0 : frames / rate;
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
    shown.text = "Sequenza: " + sequence.name + " · " + nowAndNext(sequence, line, at, total, rate) + " · " +
                 framesClock(at, rate) + " / " + framesClock(total, rate);
    shown.progress = total == 0 ? 0.0f : static_cast<float>(static_cast<double>(at) / static_cast<double>(total));
    shown.values = valuesAt(sequence, line, at, rate);
    // The exact instantaneous frequency, as a lock shows its fraction; inside a glide it
    // changes every frame, so it shows 12 decimals and its terms by their digits.
    const bool gliding = line < sequence.lines.size() && sequence.lines[line].glide && line + 1 < sequence.lines.size();
    if (gliding || line != shown.frequencyLine) {
        const BigFraction f = reader.frequencyAt(at);
        shown.frequency = f.toDecimalString(gliding ? kGlideDecimals : kFrequencyDecimals);
        shown.numerator = gliding ? digitsShortened(f.num.toString()) : f.num.toString();
        shown.denominator = gliding ? digitsShortened(f.den.toString()) : f.den.toString();
        shown.frequencyLine = gliding ? ~std::size_t{0} : line;
    }
    app.frequencyText = shown.frequency;
    app.numeratorText = shown.numerator;
    app.denominatorText = shown.denominator;
}

std::string digitsShortened(const std::string& digits) {
    constexpr std::size_t kHead = 24;
    constexpr std::size_t kTail = 8;
    if (digits.size() <= kHead + kTail + 8) return digits;
    return digits.substr(0, kHead) + "…" + digits.substr(digits.size() - kTail) + " (" +
           std::to_string(digits.size()) + " cifre)";
}

void seekSequenceFraction(AppState& app, float fraction) {
    if (!std::isfinite(fraction)) return;
    // Where the fraction falls, in frames of what plays now; nothing when that is a sequence's
    // current frame (a bar held still) or no sequence plays.
    const auto targetOf = [fraction](const GeneratorState& g) -> std::optional<std::uint64_t> {
        if (g.mode != GeneratorMode::Sequence) return std::nullopt;
        const std::uint64_t total = g.sequencePlayer.totalFrames();
        const auto target = static_cast<std::uint64_t>(
            std::llround(std::clamp(static_cast<double>(fraction), 0.0, 1.0) * static_cast<double>(total)));
        if (target == std::min(g.sequencePlayer.position(), total)) return std::nullopt;
        return target;
    };
    if (!targetOf(app.sound.lock()->generator)) return;
    std::optional<std::uint64_t> moved;
    std::uint64_t rate = 0;
    // The ±2 s buttons' own step: a crossfade from what plays, made away from the lock, then
    // the move.
    crossfadeInto(app.sound, [&](SoundShared& s) {
        GeneratorState& g = s.generator;
        moved = targetOf(g);
        if (!moved) return;
        const std::uint64_t at = std::min(g.sequencePlayer.position(), g.sequencePlayer.totalFrames());
        g.seekSamples(*moved > at ? static_cast<std::int64_t>(*moved - at) : -static_cast<std::int64_t>(at - *moved));
        rate = g.sequencePlayer.rate();
    });
    if (moved) app.statusLog = "Puntina spostata a " + framesClock(*moved, rate) + ".";
}

}  // namespace veltrano
