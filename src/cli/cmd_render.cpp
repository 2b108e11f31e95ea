// SPDX-License-Identifier: GPL-3.0-or-later
// veltrano-cli render FORMULA --seconds S --out FILE: the direct lock of a formula written
// as the audio the output would play, with the window's default partials and volume
// unless given. --loop writes the stream's shortest exact period instead. Interrupted by
// SIGINT, SIGTERM or SIGHUP, it leaves no temporary file behind.
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <string>

#include "audiofile/audio_render.h"
#include "cli/commands.h"
#include "cli/signal_cleanup.h"
#include "formula/formula_lock.h"
#include "generator/generator_state.h"

namespace veltrano {

namespace {

struct RenderRequest {
    std::string formula;
    std::string path;
    std::string format = "wav16";
    double seconds = 0.0;
    std::int32_t rate = kDefaultSampleRate;
    bool loop = false;
    double fadeMs = 0.0;
    float volume = RenderOptions().volume;
    float fundamental = 1.0f, octave = 0.0f, fifth = 0.0f, phi = 0.0f, binaural = 0.0f;
};

// A bar on the terminal, redrawn in place, for renders that last over a second; nothing
// when standard error is a file or a pipe, which would collect every redraw.
RenderProgress terminalBar() {
    if (::isatty(STDERR_FILENO) == 0) return {};
    const auto start = std::chrono::steady_clock::now();
    auto shown = std::make_shared<bool>(false);
    return [start, shown](double done) {
        if (!*shown && std::chrono::steady_clock::now() - start < std::chrono::seconds(1)) return;
        *shown = true;
        const int filled = static_cast<int>(done * 40.0);
        std::cerr << "\rEsportazione [" << std::string(static_cast<std::size_t>(filled), '#')
                  << std::string(static_cast<std::size_t>(40 - filled), '.') << "] " << static_cast<int>(done * 100.0) << "%"
                  << (done >= 1.0 ? "\n" : "") << std::flush;
    };
}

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
    g.binauralDeltaHz = q.binaural;
    const std::string warning = aboveHalfRateWarning(g.numerator, g.denominator, g.sampleRate);
    if (!warning.empty()) std::cerr << warning << '\n';
    RenderOptions options;
    parseAudioFormat(q.format, options.format);
    options.volume = q.volume;
    options.fadeMs = q.fadeMs;
    options.temporaryWatch = &removeTemporaryFileOnSignal();
    std::uint64_t frames = framesForSeconds(q.seconds, static_cast<std::uint64_t>(q.rate));
    if (q.loop) {
        const LoopLength l = loopLength(g);
        if (!l.ok) {
            std::cerr << l.message << '\n';
            return 1;
        }
        frames = l.frames;
    }
    const RenderResult result = renderAudioFile(g, q.path, frames, options, terminalBar());
    if (!result.ok) {
        std::cerr << result.message << '\n';
        return 1;
    }
    std::cout << result.message << " (" << result.frames << " campioni per canale)\n";
    return 0;
}

}  // namespace

void addRenderCommand(CLI::App& app, int& exitCode) {
    CLI::App* cmd = app.add_subcommand("render", "Aggancio diretto di una formula esportato come file audio.");
    auto q = std::make_shared<RenderRequest>();
    cmd->add_option("FORMULA", q->formula, "La formula, tra virgolette: es. \"432 * Phi / rad2\"")
        ->required()
        ->check(lengthCheck("La formula"));
    auto* seconds = addFiniteOption(cmd, "--seconds", q->seconds, "Durata in secondi")->check(CLI::Range(0.0, 86400.0));
    cmd->add_option("--out", q->path, "Il file audio da scrivere")->required();
    cmd->add_option("--rate", q->rate, "Clock / SR (Hz), " + rangeText(kMinSampleRate, kMaxSampleRate))
        ->check(CLI::Range(kMinSampleRate, kMaxSampleRate));
    cmd->add_option("--format", q->format, "wav16, wav24, float o flac")
        ->check(CLI::IsMember({"wav16", "wav24", "float", "flac"}));
    auto* loop = cmd->add_flag("--loop", q->loop, "Scrive il periodo esatto piu' corto del flusso");
    addFiniteOption(cmd, "--fade", q->fadeMs, "Dissolvenza a coseno rialzato ai due capi (ms)")->check(CLI::Range(0.0, 60000.0));
    addFiniteOption(cmd, "--volume", q->volume, "Vol. Puntina, 0..1")->check(CLI::Range(0.0, 1.0));
    addFiniteOption(cmd, "--fondamentale", q->fundamental, "1x Fond., 0..1")->check(CLI::Range(0.0, 1.0));
    addFiniteOption(cmd, "--ottava", q->octave, "2x Ottava, 0..1")->check(CLI::Range(0.0, 1.0));
    addFiniteOption(cmd, "--quinta", q->fifth, "1.5x Quinta, 0..1")->check(CLI::Range(0.0, 1.0));
    addFiniteOption(cmd, "--phi", q->phi, "Phi Aurea, 0..1")->check(CLI::Range(0.0, 1.0));
    addFiniteOption(cmd, "--binaurale", q->binaural, "Delta Binaurale (Hz)");
    // Either a length or a loop, which brings its own.
    seconds->excludes(loop);
    loop->excludes(seconds);
    cmd->callback([q, seconds, loop, &exitCode] {
        if (seconds->count() == 0 && loop->count() == 0) {
            std::cerr << "Indica la durata con --seconds oppure --loop.\n";
            exitCode = 2;
            return;
        }
        exitCode = render(*q);
    });
}

}  // namespace veltrano
