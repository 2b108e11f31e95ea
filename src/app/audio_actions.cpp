// What the sound buttons and the needle transport do to the tool's state.
#include "app/audio_actions.h"

#include <cstdio>
#include <limits>
#include <new>
#include <string>

#include "app/audio_file_actions.h"
#include "generator/big_int_in_place.h"

namespace veltrano {

namespace {

std::string formatDouble(const char* format, double value) {
    char text[512];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A loaded file may carry any 64-bit rate: saturate instead of overflowing.
std::int64_t twoSeconds(const GeneratorState& g) {
    constexpr std::uint64_t kLargest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) / 2;
    if (g.sampleRate > kLargest) return std::numeric_limits<std::int64_t>::max();
    return 2 * static_cast<std::int64_t>(g.sampleRate);
}

}  // namespace

void startAudioOutput(AppState& app) {
    if (app.output.open(app.sampleRateSetting)) {
        app.statusLog = "Uscita audio DAC stereo attiva.";
    } else {
        app.statusLog = "Errore apertura scheda audio in uscita.";
    }
}

void stopAudioOutput(AppState& app) {
    app.output.close();
    app.statusLog = "Uscita audio disattivata.";
}

void startCapture(AppState& app) {
    app.output.close();
    app.generator.mode = 0;
    if (app.input.open(static_cast<std::uint64_t>(app.sampleRateSetting))) {
        app.statusLog = "Cattura input reale in corso...";
    } else {
        app.statusLog = "Impossibile accedere al dispositivo di ingresso audio.";
    }
}

bool loadSamplesAsTrace(AppState& app, const std::vector<float>& samples, std::uint64_t rate, double estimate) {
    try {
        app.generator.loadTrace(samples, rate);
    } catch (const std::bad_alloc&) {
        // The trace is a copy of the samples; a very long one may not fit twice.
        app.statusLog = "Memoria insufficiente: la cattura non entra nel Generatore.";
        return false;
    }
    rebuildScope(app);
    app.numeratorText = "TRACCIA REALE (" + std::to_string(samples.size()) + " campioni)";
    app.denominatorText = "1";
    app.frequencyText = formatDouble("%f", estimate) + " (Frequenza stimata input)";
    if (estimate > 1.0) app.setFormula(formatDouble("%.6f", estimate));
    updateFineEstimate(app);
    return true;
}

void stopCaptureAndLoad(AppState& app) {
    app.input.stopRecording();
    const std::vector<float>& captured = app.input.captured;
    if (captured.empty()) return;
    if (!loadSamplesAsTrace(app, captured, static_cast<std::uint64_t>(app.sampleRateSetting),
                            app.input.estimateFrequency())) {
        return;
    }
    app.statusLog = "Input reale catturato nel Generatore!";
}

void drainCapture(AppState& app) {
    AudioInputDevice& input = app.input;
    if (!input.recording || input.handle == nullptr) return;
    input.drainBuffers(app.generator);
    switch (input.captureEnd) {
        case CaptureEnd::None:
            break;
        case CaptureEnd::LimitReached:
            app.statusLog = "Cattura fermata: raggiunta la durata massima. Premi STOP REC & CATTURA.";
            break;
        case CaptureEnd::OutOfMemory:
            app.statusLog = "Cattura fermata: memoria esaurita. Premi STOP REC & CATTURA.";
            break;
    }
}

void needleBack(AppState& app) {
    app.generator.seekSamples(-twoSeconds(app.generator));
    app.statusLog = "Puntina spostata indietro di 2 secondi.";
}

void needlePlay(AppState& app) {
    app.generator.paused = false;
    if (!app.output.active) {
        // The generator's own rate, which may differ from "Clock / SR (Hz)"; a failure
        // leaves the needle running silently.
        app.output.open(static_cast<std::int32_t>(static_cast<std::uint32_t>(app.generator.sampleRate)));
    }
    app.statusLog = "Riproduzione in corso.";
}

void needlePause(AppState& app) {
    app.generator.paused = true;
    app.statusLog = "Puntina in pausa (fase congelata).";
}

void needleStop(AppState& app) {
    GeneratorState& g = app.generator;
    g.paused = true;
    setZeroInPlace(g.phaseAccumulator);  // keeps the storage reserved for the per-sample step
    g.tracePosition = 0;
    g.cycleCount = 0;
    g.binauralPhase = 0.0;
    app.output.close();
    app.statusLog = "Puntina riportata all'origine (Fase = 0).";
}

void needleForward(AppState& app) {
    app.generator.seekSamples(twoSeconds(app.generator));
    app.statusLog = "Puntina spostata avanti di 2 secondi.";
}

void needleScrub(AppState& app, std::int32_t position) {
    GeneratorState& g = app.generator;
    if (g.trace.empty()) return;
    // A typed value (ctrl+click on the slider) is not held to the slider's range, and the
    // needle must stay inside the trace.
    std::uint64_t p = position < 0 ? 0 : static_cast<std::uint64_t>(position);
    if (p >= g.trace.size()) p = g.trace.size() - 1;
    g.tracePosition = p;
}

}  // namespace veltrano
