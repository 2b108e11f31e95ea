// What the sound buttons and the needle transport do to the tool's state. Each takes
// soundMutex for its edits of the generator and the devices.
#include "app/audio_actions.h"

#include <cstdio>
#include <limits>
#include <mutex>
#include <new>
#include <string>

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

// The generator's own rate, which may differ from "Clock / SR (Hz)".
std::int32_t generatorRate(const GeneratorState& g) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(g.sampleRate));
}

}  // namespace

void startAudioOutput(AppState& app) {
    const std::lock_guard<std::mutex> lock(app.soundMutex);
    // A lock or trace plays at the rate it was made at; the field applies to the next one.
    const std::int32_t rate = app.generator.mode != 0 ? generatorRate(app.generator) : app.sampleRateSetting;
    if (app.output.open(rate)) {
        app.statusLog = "Uscita audio DAC stereo attiva.";
    } else {
        app.statusLog = "Errore apertura scheda audio in uscita.";
    }
}

void stopAudioOutput(AppState& app) {
    const std::lock_guard<std::mutex> lock(app.soundMutex);
    app.output.closeWithFade();
    app.statusLog = "Uscita audio disattivata.";
}

void startCapture(AppState& app) {
    const std::lock_guard<std::mutex> lock(app.soundMutex);
    app.output.closeWithFade();
    app.generator.mode = 0;
    app.reportedCaptureEnd = CaptureEnd::None;
    if (app.input.open(static_cast<std::uint64_t>(app.sampleRateSetting))) {
        app.statusLog = "Cattura input reale in corso...";
    } else {
        app.statusLog = "Impossibile accedere al dispositivo di ingresso audio.";
    }
}

void stopCaptureAndLoad(AppState& app) {
    const std::lock_guard<std::mutex> lock(app.soundMutex);
    app.input.stopRecording();
    const std::vector<float>& captured = app.input.captured;
    if (captured.empty()) return;
    try {
        app.generator.loadTrace(captured, static_cast<std::uint64_t>(app.sampleRateSetting));
    } catch (const std::bad_alloc&) {
        // The trace is a copy of the capture; a very long one may not fit twice.
        app.statusLog = "Memoria insufficiente: la cattura non entra nel Generatore.";
        return;
    }
    rebuildScope(app);
    const double f = app.input.estimateFrequency();
    app.numeratorText = "TRACCIA REALE (" + std::to_string(captured.size()) + " campioni)";
    app.denominatorText = "1";
    app.frequencyText = formatDouble("%f", f) + " (Frequenza stimata input)";
    if (f > 1.0) app.setFormula(formatDouble("%.6f", f));
    app.statusLog = "Input reale catturato nel Generatore!";
}

void drainCapture(AppState& app) {
    {
        const std::lock_guard<std::mutex> lock(app.soundMutex);
        AudioInputDevice& input = app.input;
        if (input.recording && input.handle != nullptr) input.drainBuffers(app.generator);
    }
    reportCaptureEnd(app);
}

void reportCaptureEnd(AppState& app) {
    CaptureEnd end;
    {
        const std::lock_guard<std::mutex> lock(app.soundMutex);
        end = app.input.captureEnd;
    }
    if (end == app.reportedCaptureEnd) return;
    app.reportedCaptureEnd = end;
    switch (end) {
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
    const std::lock_guard<std::mutex> lock(app.soundMutex);
    app.output.beginCrossfade(app.generator);
    app.generator.seekSamples(-twoSeconds(app.generator));
    app.statusLog = "Puntina spostata indietro di 2 secondi.";
}

void needlePlay(AppState& app) {
    const std::lock_guard<std::mutex> lock(app.soundMutex);
    app.generator.paused = false;
    // A failure leaves the needle running silently.
    if (!app.output.active) app.output.open(generatorRate(app.generator));
    app.statusLog = "Riproduzione in corso.";
}

void needlePause(AppState& app) {
    // The output fades the tone out by itself at its next refill.
    setShared(app, app.generator.paused, true);
    app.statusLog = "Puntina in pausa (fase congelata).";
}

void needleStop(AppState& app) {
    const std::lock_guard<std::mutex> lock(app.soundMutex);
    // First, while the queued sound is still the one that fades out.
    app.output.closeWithFade();
    GeneratorState& g = app.generator;
    g.paused = true;
    setZeroInPlace(g.phaseAccumulator);  // keeps the storage reserved for the per-sample step
    g.tracePosition = 0;
    g.cycleCount = 0;
    g.binauralPhase = 0.0;
    app.statusLog = "Puntina riportata all'origine (Fase = 0).";
}

void needleForward(AppState& app) {
    const std::lock_guard<std::mutex> lock(app.soundMutex);
    app.output.beginCrossfade(app.generator);
    app.generator.seekSamples(twoSeconds(app.generator));
    app.statusLog = "Puntina spostata avanti di 2 secondi.";
}

void needleScrub(AppState& app, std::int32_t position) {
    const std::lock_guard<std::mutex> lock(app.soundMutex);
    GeneratorState& g = app.generator;
    if (g.trace.empty()) return;
    app.output.beginCrossfade(g);
    // A typed value (ctrl+click on the slider) is not held to the slider's range, and the
    // needle must stay inside the trace.
    std::uint64_t p = position < 0 ? 0 : static_cast<std::uint64_t>(position);
    if (p >= g.trace.size()) p = g.trace.size() - 1;
    g.tracePosition = p;
}

}  // namespace veltrano
