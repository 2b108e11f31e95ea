// SPDX-License-Identifier: GPL-3.0-or-later
// What the sound buttons and the needle transport do to the tool's state. Each takes
// soundMutex for its edits of the generator and the devices.
#include "app/audio_actions.h"

#include <cmath>
#include <limits>
#include <mutex>
#include <new>
#include <string>

#include "app/audio_file_actions.h"
#include "generator/number_text.h"

namespace veltrano {

namespace {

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
    const std::int32_t rate = app.generator.mode != GeneratorMode::Idle ? generatorRate(app.generator) : app.sampleRateSetting;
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
    // The input opens first: when it cannot, the tone and the output go on untouched.
    if (!app.input.open(static_cast<std::uint64_t>(app.sampleRateSetting))) {
        app.statusLog = "Impossibile accedere al dispositivo di ingresso audio.";
        return;
    }
    app.output.closeWithFade();
    app.generator.setIdle();
    ++app.generatorReplacements;
    app.reportedCaptureEnd = CaptureEnd::None;
    app.statusLog = "Cattura input reale in corso...";
}

bool loadSamplesAsTrace(AppState& app, const std::vector<float>& samples, std::uint64_t rate, double estimate) {
    // The copy is made before the lock, so a long trace never holds up the sound; under the
    // lock it is only moved in, and the previous trace is freed after it.
    std::vector<float> trace;
    try {
        trace = samples;
    } catch (const std::bad_alloc&) {
        // The trace is a copy of the samples; a very long one may not fit twice.
        app.statusLog = "Memoria insufficiente: la cattura non entra nel Generatore.";
        return false;
    }
    {
        const std::lock_guard<std::mutex> lock(app.soundMutex);
        app.output.beginCrossfade(app.generator);
        app.generator.loadTrace(std::move(trace), rate);
        rebuildScope(app);
        ++app.generatorReplacements;
    }
    app.numeratorText = "TRACCIA REALE (" + std::to_string(samples.size()) + " campioni)";
    app.denominatorText = "1";
    app.frequencyText = fixedText(estimate, 6) + " (Frequenza stimata input)";
    if (estimate > 1.0) app.setFormula(fixedText(estimate, 6));
    // Away from the lock: the trace is the frame thread's alone, and a long one takes a while.
    updateFineEstimate(app);
    return true;
}

void stopCaptureAndLoad(AppState& app) {
    bool wasRecording = false;
    {
        const std::lock_guard<std::mutex> lock(app.soundMutex);
        wasRecording = app.input.recording;
        app.input.stopRecording();
    }
    // Stopped, the capture is no longer written by the sound thread.
    const std::vector<float>& captured = app.input.captured;
    if (captured.empty()) {
        // Stopped before the first buffer arrived: the status line must not still say recording.
        if (wasRecording) app.statusLog = "Nessun campione catturato.";
        return;
    }
    if (!loadSamplesAsTrace(app, captured, static_cast<std::uint64_t>(app.sampleRateSetting),
                            app.input.estimateFrequency())) {
        return;
    }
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
    app.generator.stop();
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

void needleScrubSeconds(AppState& app, double seconds) {
    const GeneratorState& g = app.generator;
    // Rounded to the nearest sample; NaN and values past int go to the ends of the trace.
    const double sample = std::round(seconds * static_cast<double>(g.sampleRate));
    std::int32_t position = 0;
    if (sample >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        position = std::numeric_limits<std::int32_t>::max();
    } else if (sample > 0.0) {
        position = static_cast<std::int32_t>(sample);
    }
    needleScrub(app, position);
}

}  // namespace veltrano
