// SPDX-License-Identifier: GPL-3.0-or-later
// veltrano-cli render FORMULA --seconds S --out FILE: the direct lock of a formula written
// as the audio the output would play, with the window's default partials and volume
// unless given. --loop writes the stream's shortest exact period instead; --sequence FILE
// writes a `.sequenza` whole, from its start to its `fine`. Interrupted by SIGINT, SIGTERM or
// SIGHUP, it leaves no temporary file behind.
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audiofile/audio_render.h"
#include "cli/commands.h"
#include "cli/render_test_signals.h"
#include "cli/signal_cleanup.h"
#include "fileio/whole_file.h"
#include "formula/evaluate_formula.h"
#include "formula/formula_lock.h"
#include "generator/generator_state.h"
#include "persist/chord_text.h"
#include "persist/sequence_file.h"

namespace veltrano {

namespace {

// Every value the render command reads, filled by CLI11 through one shared_ptr and then passed by
// const reference to whichever render path runs. By default it writes 16-bit WAV at the default
// rate with only the fundamental at full gain, a sine waveform, no fade and no chord.
struct RenderRequest {
    std::string formula;
    std::string sequencePath;
    std::string path;
    std::string format = "wav16";
    double seconds = 0.0;
    std::int32_t rate = kDefaultSampleRate;
    bool loop = false;
    double fadeMs = 0.0;
    // The volume defaults to whatever a default RenderOptions holds, so leaving out --volume
    // renders at the same level as untouched options.
    float volume = RenderOptions().volume;
    float fundamental = 1.0f, octave = 0.0f, fifth = 0.0f, phi = 0.0f, binaural = 0.0f;
    std::string waveform = "sinusoide";
    std::string chord;
    std::string sweep;  // "FROM:TO"
    bool logSweep = false;
};

// A bar on the terminal, redrawn in place, for renders that last over a second; nothing
// when standard error is a file or a pipe, which would collect every redraw.
RenderProgress terminalBar() {
    // isatty returns 0 when stderr is not a terminal. An empty RenderProgress is then returned, so
    // no bar is drawn.
    if (::isatty(STDERR_FILENO) == 0) return {};
    const auto start = std::chrono::steady_clock::now();
    // The shown flag is shared through a shared_ptr by every copy of the lambda. The first call at
    // or past one second sets it, and from then on every call redraws without checking the clock.
    auto shown = std::make_shared<bool>(false);
    return [start, shown](double done) {
        if (!*shown && std::chrono::steady_clock::now() - start < std::chrono::seconds(1)) return;
        *shown = true;
        // done is the finished fraction. For example, 0.25 gives 10 '#' and 30 '.' out of 40
        // cells, followed by 25%.
        const int filled = static_cast<int>(done * 40.0);
        // \r moves back to the start of the same line so each redraw overwrites the last. A
        // newline is added only once done reaches 1, which leaves the finished bar in place.
        std::cerr << "\rEsportazione [" << std::string(static_cast<std::size_t>(filled), '#')
                  << std::string(static_cast<std::size_t>(40 - filled), '.') << "] " << static_cast<int>(done * 100.0) << "%"
                  << (done >= 1.0 ? "\n" : "") << std::flush;
    };
}

// The format name has already passed the IsMember check on --format. temporaryWatch points at the
// signal-cleanup registry, so a temporary file made by the render is removed if SIGINT, SIGTERM or
// SIGHUP arrives.
RenderOptions renderOptions(const RenderRequest& q) {
    RenderOptions options;
    parseAudioFormat(q.format, options.format);
    options.volume = q.volume;
    options.fadeMs = q.fadeMs;
    options.temporaryWatch = &removeTemporaryFileOnSignal();
    return options;
}

// The common end of every render path. On failure it prints the message and returns 1. On success
// it prints the message with the number of frames per channel and returns 0.
int writeFile(const GeneratorState& g, const RenderRequest& q, std::uint64_t frames) {
    const RenderResult result = renderAudioFile(g, q.path, frames, renderOptions(q), terminalBar());
    if (!result.ok) {
        std::cerr << result.message << '\n';
        return 1;
    }
    std::cout << result.message << " (" << result.frames << " campioni per canale)\n";
    return 0;
}

// The whole sequence, as the window's export writes it. Asked for fades, the render also
// crossfades the lines that hold into the next, as "Dissolvenza anti-click" does.
int renderSequence(const RenderRequest& q) {
    // A sequence that fails its check is refused with its message and exit 1. The notes it
    // collected go to stderr before any audio is made.
    SequenceCheck checked = readSequenceFile(q.sequencePath);
    if (!checked.ok) {
        std::cerr << checked.message << '\n';
        return 1;
    }
    for (const std::string& note : checked.notes) std::cerr << note << '\n';
    const auto rate = static_cast<std::uint64_t>(q.rate);
    for (const std::string& warning : sequenceAliasingWarnings(checked.sequence, rate)) std::cerr << warning << '\n';
    GeneratorState g;
    // The checked sequence is moved into a shared const Sequence. The crossfade between lines is
    // switched on exactly when --fade is above zero.
    g.playSequence(std::make_shared<const Sequence>(std::move(checked.sequence)), rate,
                   q.fadeMs > 0.0 ? SequenceCrossfade::On : SequenceCrossfade::Off);
    // The length comes from the sequence itself through sequenceRenderFrames, which is why
    // --seconds, --loop and --sweep are refused with --sequence.
    return writeFile(g, q, sequenceRenderFrames(g));
}

// Locks the formula to an exact fraction, sets up a GeneratorState with the requested partials,
// waveform and chord, warns about aliasing, then writes either --seconds worth of frames or one
// exact loop period.
int render(const RenderRequest& q) {
    const FormulaLock lock = lockFormula(q.formula);
    if (lock.refused) {
        std::cerr << lock.refusal << '\n' << lock.log;
        return 1;
    }
    GeneratorState g;
    g.lockToFraction(lock.fraction.num, lock.fraction.den, static_cast<std::uint64_t>(q.rate),
                     GeneratorSource::DirectLock);
    g.gainFundamental = q.fundamental;
    g.gainOctave = q.octave;
    g.gainFifth = q.fifth;
    g.gainPhi = q.phi;
    g.phiRatio = enginePhi();
    g.binauralDeltaHz = q.binaural;
    // An unknown name would fall back to a sine, but --forma already limits the name to the known
    // waveforms.
    g.waveform = waveformFromName(q.waveform).value_or(Waveform::Sine);
    // An empty --accordo is still passed to readChord. A chord it refuses ends the render with its
    // message and exit 1.
    ChordCheck chord = readChord(q.chord);
    if (!chord.ok) {
        std::cerr << chord.message << '\n';
        return 1;
    }
    g.setChord(std::move(chord.chord));
    // Without a chord, only the tone's own partials are checked for aliasing. With a chord, every
    // chord ratio is checked against the sounding tone.
    const std::vector<std::string> warnings = g.chord().empty()
                                                  ? aliasingWarnings(soundingTone(g), g.sampleRate)
                                                  : chordAliasingWarnings(soundingTone(g), g.chord(), g.sampleRate);
    for (const std::string& warning : warnings) std::cerr << warning << '\n';
    // The frame count is always computed from --seconds. With --loop, --seconds is excluded, so
    // this value is replaced by the loop length below.
    std::uint64_t frames = framesForSeconds(q.seconds, static_cast<std::uint64_t>(q.rate));
    if (q.loop) {
        // When loopLength reports that it cannot give a period, its message is printed and nothing
        // is written.
        const LoopLength l = loopLength(g);
        if (!l.ok) {
            std::cerr << l.message << '\n';
            return 1;
        }
        frames = l.frames;
    }
    return writeFile(g, q, frames);
}

// --sweep FROM:TO over --seconds: a glide from one formula's frequency to the other's, linear
// or (--log) logarithmic, played by the sequence player with the tone's options, from its
// start to its end.
int renderSweep(const RenderRequest& q) {
    // Splits at the first colon: "20:20000" gives "20" and "20000". Any further colon stays inside
    // the second formula.
    const std::size_t colon = q.sweep.find(':');
    if (colon == std::string::npos) {
        std::cerr << "--sweep vuole DA:A, due formule separate da due punti (es. 20:20000).\n";
        // Exit code 2 marks a malformed command line, as in the callback. Exit code 1 is kept for
        // input that was read but refused.
        return 2;
    }
    const auto rate = static_cast<std::uint64_t>(q.rate);
    const std::uint64_t frames = framesForSeconds(q.seconds, rate);
    // The sequence's factory values are the base; only the tone options given on the command line
    // replace them.
    SequenceValues values = factorySequenceValues();
    values.fundamental = q.fundamental;
    values.octave = q.octave;
    values.fifth = q.fifth;
    values.phi = q.phi;
    values.waveform = waveformFromName(q.waveform).value_or(Waveform::Sine);
    ToneMix mix;
    mix.binauralHz = q.binaural;
    // values.binaural takes the binaural value that soundingTone derives from a mix holding only
    // the requested offset, on a 1/1 tone.
    values.binaural = soundingTone(BigInt(1), BigInt(1), mix).binaural;
    ChordCheck chord = readChord(q.chord);
    if (!chord.ok) {
        std::cerr << chord.message << '\n';
        return 1;
    }
    values.chord = std::move(chord.chord);
    Sequence sweep;
    sweep.name = "sweep";
    sweep.phiRatio = enginePhi();
    // The end is exact frames/rate. For example, 2.5 s at 48000 Hz gives 120000 frames and an end
    // of 120000/48000.
    sweep.end = BigFraction(BigInt(frames), BigInt(rate));
    // Exactly two lines are built, one per formula, in order FROM then TO. Either formula being
    // refused stops the sweep with exit 1.
    for (const std::string& formula : {q.sweep.substr(0, colon), q.sweep.substr(colon + 1)}) {
        const FormulaLock lock = lockFormula(formula);
        if (lock.refused) {
            std::cerr << lock.refusal << '\n' << lock.log;
            return 1;
        }
        SequenceLine line;
        line.lineNumber = sweep.lines.size() + 1;
        line.formula = formula;
        line.values = values;
        line.values.frequency = lock.fraction;
        // The first line starts at 0 and glides. The second starts at the end, so the glide runs
        // across the whole length toward the second frequency.
        line.start = sweep.lines.empty() ? BigFraction(BigInt(0), BigInt(1)) : sweep.end;
        line.glide = sweep.lines.empty();
        line.curve = q.logSweep ? GlideCurve::Log : GlideCurve::Linear;
        sweep.lines.push_back(std::move(line));
    }
    // A logarithmic glide needs both frequencies above zero. A zero, or a numerator whose sign is
    // not positive, is refused before anything is rendered.
    if (q.logSweep && (sweep.lines[0].values.frequency.num.sign <= 0 || sweep.lines[1].values.frequency.num.sign <= 0 ||
                       sweep.lines[0].values.frequency.num.isZero() || sweep.lines[1].values.frequency.num.isZero())) {
        std::cerr << "--log vuole due frequenze sopra zero: una scala logaritmica non passa per lo zero.\n";
        return 1;
    }
    for (const std::string& warning : sequenceAliasingWarnings(sweep, rate)) std::cerr << warning << '\n';
    GeneratorState g;
    // A sweep is played with no crossfade, whatever --fade says; --fade still reaches the file's
    // two ends through renderOptions.
    g.playSequence(std::make_shared<const Sequence>(std::move(sweep)), rate, SequenceCrossfade::Off);
    // The same frame count that set the sequence's end is written, so the file ends where the
    // glide does.
    return writeFile(g, q, frames);
}

// What --sequence cannot go with: the sequence brings its length and, line by line, its
// partials and binaural offset. "" when nothing clashes.
std::string sequenceClash(const CLI::Option* formula, const std::vector<const CLI::Option*>& ownLength,
                          const std::vector<const CLI::Option*>& ownValues) {
    // Checks run in a fixed order: formula, then the length options, then the per-line values.
    // Only the first clash found is reported.
    if (formula->count() > 0) return "Con --sequence non si scrive una formula: le formule sono nelle righe della sequenza.";
    for (const CLI::Option* o : ownLength) {
        if (o->count() > 0) return o->get_name() + " non vale con --sequence: la durata è quella della sequenza.";
    }
    for (const CLI::Option* o : ownValues) {
        if (o->count() > 0) return o->get_name() + " non vale con --sequence: ogni riga della sequenza porta i suoi valori.";
    }
    return {};
}

// --forma NOME: the waveform by its short Italian name.
CLI::Option* addWaveformOption(CLI::App* cmd, std::string& waveform) {
    // The accepted names are built from kWaveforms through waveformName, so the allowed set
    // follows that list.
    std::vector<std::string> names;
    for (Waveform w : kWaveforms) names.emplace_back(waveformName(w));
    return cmd->add_option("--forma", waveform, "Forma d'onda: sinusoide, quadra, dente o triangolo")
        ->check(CLI::IsMember(names));
}

}  // namespace

void addRenderCommand(CLI::App& app, int& exitCode) {
    CLI::App* cmd = app.add_subcommand("render", "Aggancio diretto di una formula, o una sequenza, esportato come file audio.");
    // One shared RenderRequest holds every option's target and is captured by the callback, which
    // runs after parsing has filled it.
    auto q = std::make_shared<RenderRequest>();
    auto* formula = cmd->add_option("FORMULA", q->formula, "La formula, tra virgolette: es. \"432 * Phi / rad2\"")
                        ->check(lengthCheck("La formula"));
    auto* sequence = cmd->add_option("--sequence", q->sequencePath,
                                     "Una sequenza .sequenza, scritta per intero al posto della formula");
    auto* seconds = addFiniteOption(cmd, "--seconds", q->seconds, "Durata in secondi")->check(CLI::Range(0.0, 86400.0));
    cmd->add_option("--out", q->path, "Il file audio da scrivere")->required();
    cmd->add_option("--rate", q->rate, "Clock / SR (Hz), " + rangeText(kMinSampleRate, kMaxSampleRate))
        ->check(CLI::Range(kMinSampleRate, kMaxSampleRate));
    cmd->add_option("--format", q->format, "wav16, wav24, float o flac")
        ->check(CLI::IsMember({"wav16", "wav24", "float", "flac"}));
    auto* loop = cmd->add_flag("--loop", q->loop, "Scrive il periodo esatto piu' corto del flusso");
    auto* sweep = cmd->add_option("--sweep", q->sweep, "DA:A, una transizione fra due formule lunga --seconds")
                      ->check(lengthCheck("Lo sweep"));
    auto* logSweep = cmd->add_flag("--log", q->logSweep, "Con --sweep: transizione logaritmica (tempo uguale per ottava)");
    // Relations CLI11 enforces during parsing: --log only with --sweep, and --sweep never with
    // --loop or a FORMULA.
    logSweep->needs(sweep);
    sweep->excludes(loop);
    sweep->excludes(formula);
    addFiniteOption(cmd, "--fade", q->fadeMs,
                    "Dissolvenza a coseno rialzato ai due capi (ms); con --sequence anche 5 ms tra le righe")
        ->check(CLI::Range(0.0, 60000.0));
    addFiniteOption(cmd, "--volume", q->volume, "Vol. Puntina, 0..1")->check(CLI::Range(0.0, 1.0));
    // The options that set the tone's own values are kept as a list, so the sequence and
    // test-signal paths can name whichever of them was given in their refusals.
    const std::vector<const CLI::Option*> ownValues = {
        addFiniteOption(cmd, "--fondamentale", q->fundamental, "1x Fond., 0..1")->check(CLI::Range(0.0, 1.0)),
        addFiniteOption(cmd, "--ottava", q->octave, "2x Ottava, 0..1")->check(CLI::Range(0.0, 1.0)),
        addFiniteOption(cmd, "--quinta", q->fifth, "1.5x Quinta, 0..1")->check(CLI::Range(0.0, 1.0)),
        addFiniteOption(cmd, "--phi", q->phi, "Phi Aurea, 0..1")->check(CLI::Range(0.0, 1.0)),
        addFiniteOption(cmd, "--binaurale", q->binaural, "Delta Binaurale (Hz)"),
        addWaveformOption(cmd, q->waveform),
        cmd->add_option("--accordo", q->chord, "Accordo: rapporti esatti col tono, es. \"1, 5/4, 3/2@0.5\"")
            ->check(lengthCheck("L'accordo")),
    };
    // Either a length or a loop, which brings its own.
    seconds->excludes(loop);
    loop->excludes(seconds);
    // Test-signal options are registered by addTestSignalOptions, and signalOptions.asked()
    // reports whether any of them was used.
    auto signals = std::make_shared<TestSignalRequest>();
    const TestSignalOptions signalOptions = addTestSignalOptions(cmd, *signals);
    cmd->callback([q, formula, sequence, seconds, loop, sweep, ownValues, signals, signalOptions, &exitCode] {
        // A test signal takes priority over every other path. Formula, sequence, loop, sweep and
        // all tone options are passed as clashes for renderTestSignal to refuse.
        if (signalOptions.asked()) {
            std::vector<const CLI::Option*> clashes = {formula, sequence, loop, sweep};
            clashes.insert(clashes.end(), ownValues.begin(), ownValues.end());
            exitCode = renderTestSignal(*signals, clashes, q->path, q->format, q->rate, seconds, q->seconds);
            return;
        }
        if (sequence->count() > 0) {
            // For a sequence, --seconds, --loop and --sweep count as length options, since the
            // sequence brings its own length.
            const std::string clash = sequenceClash(formula, {seconds, loop, sweep}, ownValues);
            if (!clash.empty()) {
                std::cerr << clash << '\n';
                exitCode = 2;
                return;
            }
            // Compared as files, not names: "./x", a link or a hard link to the sequence is it too.
            if (sameFile(q->path, q->sequencePath)) {
                std::cerr << "--out è la sequenza stessa (" << q->sequencePath
                          << "): scegli un altro file, la sequenza non si sovrascrive.\n";
                // The same file as output would overwrite the sequence being read. Exit code 2
                // marks it as a command-line error.
                exitCode = 2;
                return;
            }
            exitCode = renderSequence(*q);
            return;
        }
        if (sweep->count() > 0) {
            // --seconds is optional for the command as a whole, so its need with --sweep is
            // checked here.
            if (seconds->count() == 0) {
                std::cerr << "Indica la durata dello sweep con --seconds.\n";
                exitCode = 2;
                return;
            }
            exitCode = renderSweep(*q);
            return;
        }
        if (formula->count() == 0) {
            std::cerr << "Indica una formula oppure una sequenza con --sequence FILE.\n";
            exitCode = 2;
            return;
        }
        // A plain formula render needs one length source. CLI11 already forbids giving both
        // --seconds and --loop, so this only catches giving neither.
        if (seconds->count() == 0 && loop->count() == 0) {
            std::cerr << "Indica la durata con --seconds oppure --loop.\n";
            exitCode = 2;
            return;
        }
        exitCode = render(*q);
    });
}

}  // namespace veltrano
