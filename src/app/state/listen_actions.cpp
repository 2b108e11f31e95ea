// SPDX-License-Identifier: GPL-3.0-or-later
// The live reading: the newest input is shared under the sound lock, then copied and measured
// by a job, so neither the frame nor the sound thread waits for either.
#include "app/state/listen_actions.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/number_text.h"
#include "bigmath/big_fraction.h"
#include "formula/formula_lock.h"
#include "measure/notes.h"

namespace veltrano {

namespace {

constexpr double kCentsPerOctave = 1200.0;

// The decimals a value in cents near `hz` carries with a figure of this uncertainty: two
// significant digits of the uncertainty in cents, so a plucked string's wavering reading
// does not flicker in digits it cannot hold.
int centsDecimals(double uncertainty, double hz) {
    return figureDecimals(kCentsPerOctave / std::log(2.0) * uncertainty / hz);
}

double centsBetween(double hz, double from) { return kCentsPerOctave * std::log2(hz / from); }

struct LockedTone {
    BigInt numerator;
    BigInt denominator;
};

// The tone the generator was locked to: the capture idles the generator but keeps its
// fraction, so the tone locked before [REC] is still the one to compare with. Only copied
// here, under the lock: the job makes the fraction and reads its value.
std::optional<LockedTone> lockedTone(const GeneratorState& g) {
    const bool locked = g.source == GeneratorSource::DirectLock || g.source == GeneratorSource::RadarLock;
    if (!locked || g.mode == GeneratorMode::Trace || g.denominator.isZero()) return std::nullopt;
    return LockedTone{g.numerator, g.denominator};
}

std::optional<double> toneHz(const std::optional<BigFraction>& tone) {
    if (!tone) return std::nullopt;
    const double hz = toDouble(*tone);
    if (!std::isfinite(hz) || !(hz > 0.0)) return std::nullopt;
    return hz;
}

bool inputLive(const AudioInputDevice& input) { return input.recording || input.listening; }

void clearListenLines(AppState& app) {
    app.listenText.clear();
    app.listenCents.reset();
    app.listenNote.clear();
    app.listenCentsText.clear();
    app.listenHeld = false;
    app.listenHistory.clear();
    app.listenFine = FineEstimate();
}

void finishListen(AppState& app, std::chrono::steady_clock::time_point now) {
    if (!app.jobs.listen.ready()) return;
    JobOutcome<ListenReading> outcome = app.jobs.listen.take();
    if (!inputLive(app.sound.lock()->input)) return;
    if (outcome.value) app.jobs.listenBuffer = std::move(outcome.value->window);
    if (outcome.value && outcome.value->cents) {
        app.listenText = std::move(outcome.value->text);
        app.listenCents = outcome.value->cents;
        app.listenNote = std::move(outcome.value->note);
        app.listenCentsText = std::move(outcome.value->centsText);
        app.listenFine = outcome.value->fine;
        app.listenHeld = false;
        app.listenHeardAt = now;
        app.listenHistory.push_back({now, *app.listenCents});
        return;
    }
    // A pluck's onset reads as no tone for a moment: the last tone stays, held.
    if (app.listenCents && now - app.listenHeardAt < kListenHold) {
        app.listenHeld = true;
        return;
    }
    app.listenText = outcome.value ? std::move(outcome.value->text) : outcome.error;
    app.listenFine = outcome.value ? outcome.value->fine : FineEstimate();
    app.listenCents.reset();
    app.listenNote.clear();
    app.listenCentsText.clear();
    app.listenHeld = false;
}

}  // namespace

std::string listenLine(const FineEstimate& fine, double reference, std::optional<double> tone) {
    if (!fine.measured()) {
        return fine.status == FineStatus::OutOfBand ? "Ascolto: tono fuori banda" : "Ascolto: nessun tono";
    }
    std::string line = "Ascolto: " + fineFigureText(fine);
    const int decimals = centsDecimals(fine.uncertainty, fine.frequency);
    if (const std::optional<NearestNote> note = nearestNote(fine.frequency, reference)) {
        line += " \u00b7 " + note->name + " " + signedFixedText(note->cents, decimals) + " cent";
    }
    if (tone) {
        line += " \u00b7 dal tono agganciato " + signedFixedText(centsBetween(fine.frequency, *tone), decimals) + " cent (" +
                signedFixedText(fine.frequency - *tone, figureDecimals(fine.uncertainty)) + " Hz)";
    }
    return line;
}

ListenReading readListenWindow(std::vector<float> window, std::uint64_t rate, double reference,
                               const std::optional<BigFraction>& tone) {
    ListenReading reading;
    const FineEstimate fine = measureFineFrequency(window, rate);
    reading.text = listenLine(fine, reference, toneHz(tone));
    if (fine.measured()) {
        if (const std::optional<NearestNote> note = nearestNote(fine.frequency, reference)) {
            reading.cents = note->cents;
            reading.note = note->name;
            reading.centsText = signedFixedText(note->cents, std::min(1, centsDecimals(fine.uncertainty, fine.frequency)));
        }
    }
    reading.fine = fine;
    reading.window = std::move(window);
    return reading;
}

void updateListen(AppState& app, std::chrono::steady_clock::time_point now) {
    finishListen(app, now);
    bool recording = false;
    std::uint64_t rate = 0;
    std::optional<LockedTone> tone;
    const bool due = !app.jobs.listen.busy() && now - app.jobs.listenStarted >= kListenInterval;
    auto tail = std::make_shared<CaptureTail>();  // made here, filled under the lock
    {
        const SoundState::Locked s = app.sound.lock();
        recording = inputLive(s->input);
        rate = s->input.sampleRate;
        if (recording && due) {
            const double seconds = std::clamp(app.listenSeconds, kMinListenSeconds, kMaxListenSeconds);
            *tail = s->input.captured.tail(static_cast<std::uint64_t>(std::llround(seconds * static_cast<double>(rate))));
            tone = lockedTone(s->generator);
        }
    }
    if (!recording) clearListenLines(app);
    const auto oldest = std::find_if(app.listenHistory.begin(), app.listenHistory.end(),
                                     [&](const ListenPoint& p) { return now - p.at <= kListenHistory; });
    app.listenHistory.erase(app.listenHistory.begin(), oldest);
    if (!recording || !due || tail->size() == 0) return;
    std::string error;
    const bool started = app.jobs.listen.start(
        [window = std::move(app.jobs.listenBuffer), tail, rate, reference = app.referenceHz,
         tone = std::move(tone)](JobContext&) mutable {
            tail->copyTo(window);
            std::optional<BigFraction> fraction;
            if (tone) fraction.emplace(std::move(tone->numerator), std::move(tone->denominator));
            return readListenWindow(std::move(window), rate, reference, fraction);
        },
        "Ascolto non disponibile", error);
    if (!started) app.listenText = error;
    app.jobs.listenStarted = now;
}

void waitForListen(AppState& app, std::chrono::steady_clock::time_point now) {
    app.jobs.listen.wait();
    finishListen(app, now);
}

bool listening(AppState& app) { return app.sound.lock()->input.listening; }

void startListening(AppState& app) {
    bool recording = false;
    {
        const SoundState::Locked s = app.sound.lock();
        if (s->input.listening) return;
        recording = s->input.recording;
    }
    if (recording || app.calibration.recording) {
        app.statusLog = "Ascolto: l'ingresso sta già registrando, la lettura è nella riga Ascolto.";
        return;
    }
    const auto rate = static_cast<std::uint64_t>(app.sampleRateSetting);
    // Opened away from the lock; only the input changes hands under it.
    OwnedSound started = AudioInputDevice::openStarted(rate, app.inputDeviceName);
    if (started == nullptr) {
        app.statusLog = "Impossibile accedere al dispositivo di ingresso audio.";
        return;
    }
    CaptureBuffer earlier;  // whatever the input still held, freed after the lock
    {
        const SoundState::Locked s = app.sound.lock();
        earlier = s->input.takeCapture();
        s->input.installListening(std::move(started), rate);
    }
    clearListenLines(app);
    app.jobs.listenStarted = {};
    app.statusLog = "Ascolto dell'ingresso: lettura dal vivo, nulla viene registrato.";
}

void stopListening(AppState& app) {
    CaptureBuffer kept;  // freed after the lock
    {
        const SoundState::Locked s = app.sound.lock();
        if (!s->input.listening) return;
        kept = s->input.endListening();
    }
    clearListenLines(app);
    app.statusLog = "Ascolto fermato.";
}

void toggleListening(AppState& app) {
    if (listening(app)) {
        stopListening(app);
    } else {
        startListening(app);
    }
}

void holdListenSeconds(AppState& app) {
    if (!std::isfinite(app.listenSeconds)) app.listenSeconds = 1.0f;
    app.listenSeconds = std::clamp(app.listenSeconds, kMinListenSeconds, kMaxListenSeconds);
}

void applyReferenceFormula(AppState& app) {
    std::string refusal;
    const std::optional<double> hz = referencePitch(app.referenceFormula, refusal);
    if (!hz) {
        app.statusLog = "La4 (Hz) non valido, resta " + fixedText(app.referenceHz, 2) + " Hz: " + refusal;
        // The field shows what applies, not what was refused.
        app.referenceFormula = app.referenceFormulaInForce;
        return;
    }
    app.referenceHz = *hz;
    app.referenceFormulaInForce = app.referenceFormula;
    app.statusLog = "La4 di riferimento: " + fixedText(*hz, 2) + " Hz.";
}

void setReferenceFormula(AppState& app, const std::string& formula) {
    app.referenceFormula = formula;
    applyReferenceFormula(app);
}

void stepReference(AppState& app, int steps) {
    // Kept on the grid of hundredths, so that ten steps up and ten down come back exactly.
    const double hz = std::round((app.referenceHz + steps * kReferenceStep) * 100.0) / 100.0;
    std::string text = fixedText(hz, 2);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
    setReferenceFormula(app, text);
}

}  // namespace veltrano
