// SPDX-License-Identifier: GPL-3.0-or-later
// What the sound buttons and the needle transport do to the tool's state. Each takes the
// sound lock for its edits of the generator and the devices.
#include "app/state/audio_actions.h"

#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "app/state/audio_file_actions.h"
#include "app/state/calibration_actions.h"
#include "app/state/handover.h"
#include "app/jobs/lock_job.h"
#include "base/number_text.h"
#include "measure/frequency_estimate.h"

namespace veltrano {

namespace {

constexpr const char* kCaptureOutOfMemoryMessage = "Memoria insufficiente: la cattura non entra nel Generatore.";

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

OwnedSound openPlayback(const AppState& app, std::int32_t rate) {
    if (rate <= 0) return nullptr;
    return OwnedSound(soundOpenPlayback(static_cast<std::uint32_t>(rate), AudioOutputDevice::kChannels,
                                        app.outputDeviceName));
}

bool openOutput(AppState& app, std::int32_t rate) {
    OwnedSound opened = openPlayback(app, rate);
    if (opened == nullptr) return false;
    return app.sound.lock()->output.install(std::move(opened), rate);
}

void startAudioOutput(AppState& app) {
    std::int32_t rate = app.sampleRateSetting;
    bool idle = false;
    bool recording = false;
    {
        // A lock or trace plays at the rate it was made at; the field applies to the next one.
        const SoundState::Locked s = app.sound.lock();
        if (s->generator.mode != GeneratorMode::Idle) rate = generatorRate(s->generator);
        idle = s->generator.mode == GeneratorMode::Idle;
        recording = s->input.recording;
    }
    if (idle && recording) {
        // The recording silenced the generator; a lock now would end it unasked.
        app.statusLog = kPlayWhileRecordingStatus;
        return;
    }
    if (idle) {
        // Nothing to play yet: the field's formula is locked first, as the direct lock does,
        // and the output opens once it has locked (finishLock); a refusal says why instead.
        if (lockRunning(app) || startLock(app, LockKind::Direct)) app.jobs.playAfterLock = true;
        return;
    }
    if (openOutput(app, rate)) {
        app.statusLog = "Uscita audio DAC stereo attiva.";
    } else {
        app.statusLog = "Errore apertura scheda audio in uscita.";
    }
}

void stopAudioOutput(AppState& app) {
    if (calibrationRunning(app)) cancelCalibration(app);
    app.sound.lock()->output.closeWithFade();
    app.statusLog = "Uscita audio disattivata.";
}

void startCapture(AppState& app) {
    const auto rate = static_cast<std::uint64_t>(app.sampleRateSetting);
    // The input opens first, away from the lock: when it cannot, the tone and the output go
    // on untouched.
    OwnedSound started = AudioInputDevice::openStarted(rate, app.inputDeviceName);
    if (started == nullptr) {
        app.statusLog = "Impossibile accedere al dispositivo di ingresso audio.";
        return;
    }
    CaptureBuffer earlier;  // a capture pressed again starts afresh; the old one is freed after the lock
    {
        const SoundState::Locked s = app.sound.lock();
        earlier = s->input.takeCapture();
        s->input.install(std::move(started), rate);
        s->output.closeWithFade();
        s->generator.setIdle();
    }
    ++app.generatorReplacements;
    // The generator is idle now: what the panel said of the last trace or tone goes.
    dropContentLines(app);
    app.reportedCaptureEnd = CaptureEnd::None;
    app.statusLog = "Cattura input reale in corso...";
}

void loadSamplesAsTrace(AppState& app, TraceBuffer trace, std::uint64_t rate, double estimate,
                        std::shared_ptr<const TraceChannels> channels) {
    const std::size_t length = trace.size();
    playInstead(app, [&](GeneratorState& g) { return g.loadTrace(std::move(trace), rate); });
    app.traceChannels = std::move(channels);
    app.numeratorText = "TRACCIA REALE (" + std::to_string(length) + " campioni)";
    app.denominatorText = "1";
    // The windowed DFT's bins are rate / 2048 wide (23.4 Hz at 48000 Hz): a rough figure, on
    // a small line of its own until the fine measurement takes the frequency line (and gives
    // the formula field its figure).
    startMeasurement(app, MeasurementTarget{app.formula()});
    if (std::isnan(estimate)) {
        app.frequencyText = kNoValidSampleText;
    } else {
        app.roughEstimateText = "Stima DFT grezza (bin da " + fixedText(static_cast<double>(rate) / 2048.0, 1) +
                                " Hz): " + fixedText(estimate, 0) + " Hz";
    }
}

void stopCaptureAndLoad(AppState& app) {
    if (app.calibration.recording) {
        cancelCalibration(app);
        return;
    }
    if (app.jobs.load.busy()) {
        app.statusLog = "Un caricamento è già in corso: la cattura continua.";
        return;
    }
    bool wasRecording = false;
    std::uint64_t rate = 0;
    auto captured = std::make_shared<CaptureBuffer>();
    {
        const SoundState::Locked s = app.sound.lock();
        wasRecording = s->input.recording;
        rate = s->input.sampleRate;
        *captured = s->input.takeCapture();
    }
    if (captured->empty()) {
        // Stopped before the first buffer arrived: the status line must not still say recording.
        if (wasRecording) app.statusLog = "Nessun campione catturato.";
        return;
    }
    std::string error;
    const bool started = app.jobs.load.start(
        [captured, rate](JobContext&) {
            LoadedFile loaded;
            loaded.kind = LoadedFile::Kind::Capture;
            loaded.rate = rate;
            std::vector<float> samples;
            try {
                samples = captured->take();
            } catch (const std::bad_alloc&) {
                // Handed back whole, for the device to keep until memory is freed.
                loaded.capture = std::move(*captured);
                return loaded;
            }
            // A NaN estimate: no sample is a number.
            loaded.estimate = anyFiniteSample(samples) ? estimateFrequency(samples, rate)
                                                       : std::numeric_limits<double>::quiet_NaN();
            loaded.trace = TraceBuffer(std::move(samples));
            return loaded;
        },
        "Cattura non riuscita", error, kCaptureOutOfMemoryMessage);
    if (!started) {
        app.sound.lock()->input.captured = std::move(*captured);
        app.statusLog = error;
        return;
    }
    app.statusLog = "Cattura in trasferimento nel Generatore...";
}

void applyLoadedCapture(AppState& app, LoadedFile& loaded) {
    if (loaded.trace.empty()) {
        CaptureBuffer newer;  // whatever a capture started since holds, freed after the lock
        {
            const SoundState::Locked s = app.sound.lock();
            if (!s->input.recording) {
                newer = std::move(s->input.captured);
                s->input.captured = std::move(loaded.capture);
            }
        }
        app.statusLog = kCaptureOutOfMemoryMessage;
        return;
    }
    loadSamplesAsTrace(app, std::move(loaded.trace), loaded.rate, loaded.estimate);
    app.statusLog = "Input reale catturato nel Generatore!";
}

void drainCapture(AppState& app) {
    {
        const SoundState::Locked s = app.sound.lock();
        if ((s->input.recording || s->input.listening) && s->input.handle != nullptr) s->input.drainBuffers(s->generator);
    }
    reportCaptureEnd(app);
}

void reportCaptureEnd(AppState& app) {
    const CaptureEnd end = app.sound.lock()->input.captureEnd;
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
    crossfadeInto(app.sound, [](SoundShared& s) { s.generator.seekSamples(-twoSeconds(s.generator)); });
    app.statusLog = "Puntina spostata indietro di 2 secondi.";
}

void needlePlay(AppState& app) {
    bool active = false;
    std::int32_t rate = 0;
    {
        const SoundState::Locked s = app.sound.lock();
        active = s->output.active;
        rate = generatorRate(s->generator);
    }
    // The device opens away from the lock, and the needle starts in the same hold that
    // installs it: no silent step moves it in between. A failure leaves it running silently.
    OwnedSound opened = active ? nullptr : openPlayback(app, rate);
    {
        const SoundState::Locked s = app.sound.lock();
        s->generator.paused = false;
        if (opened != nullptr) s->output.install(std::move(opened), rate);
    }
    app.statusLog = "Riproduzione in corso.";
}

void needlePause(AppState& app) {
    // The output fades the tone out by itself at its next refill.
    app.sound.lock()->generator.paused = true;
    app.statusLog = "Puntina in pausa (fase congelata).";
}

void togglePlayback(AppState& app) {
    bool active = false;
    bool paused = false;
    {
        const SoundState::Locked s = app.sound.lock();
        active = s->output.active;
        paused = s->generator.paused;
    }
    if (paused) {
        needlePlay(app);
    } else if (active) {
        needlePause(app);
    } else {
        startAudioOutput(app);
    }
}

void needleStop(AppState& app) {
    if (calibrationRunning(app)) cancelCalibration(app);
    const SoundState::Locked s = app.sound.lock();
    // First, while the queued sound is still the one that fades out.
    s->output.closeWithFade();
    s->generator.stop();
    app.statusLog = "Puntina riportata all'origine (Fase = 0).";
}

void needleForward(AppState& app) {
    crossfadeInto(app.sound, [](SoundShared& s) { s.generator.seekSamples(twoSeconds(s.generator)); });
    app.statusLog = "Puntina spostata avanti di 2 secondi.";
}

void needleScrub(AppState& app, std::int32_t position) {
    if (app.sound.lock()->generator.trace.empty()) return;
    crossfadeInto(app.sound, [position](SoundShared& s) {
        GeneratorState& g = s.generator;
        if (g.trace.empty()) return;
        // A typed value (ctrl+click on the slider) is not held to the slider's range, and the
        // needle must stay inside the trace.
        std::uint64_t p = position < 0 ? 0 : static_cast<std::uint64_t>(position);
        if (p >= g.trace.size()) p = g.trace.size() - 1;
        g.tracePosition = p;
    });
}

void needleScrubSeconds(AppState& app, double seconds) {
    const double rate = static_cast<double>(app.sound.lock()->generator.sampleRate);
    // Rounded to the nearest sample; NaN and values past int go to the ends of the trace.
    const double sample = std::round(seconds * rate);
    std::int32_t position = 0;
    if (sample >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        position = std::numeric_limits<std::int32_t>::max();
    } else if (sample > 0.0) {
        position = static_cast<std::int32_t>(sample);
    }
    needleScrub(app, position);
}

}  // namespace veltrano
