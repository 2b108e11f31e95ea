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

std::string signedFixed(double value, int decimals) {
    const std::string text = fixedText(value, decimals);
    return text.front() == '-' ? text : "+" + text;
}

// The decimals a value in cents near `hz` needs to match a figure of this uncertainty:
// two significant digits of the uncertainty in cents, at least two decimals.
int centsDecimals(double uncertainty, double hz) {
    const double centsUncertainty = kCentsPerOctave / std::log(2.0) * uncertainty / hz;
    return std::max(2, figureDecimals(centsUncertainty));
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

void finishListen(AppState& app) {
    if (!app.jobs.listen.ready()) return;
    JobOutcome<ListenReading> outcome = app.jobs.listen.take();
    if (!app.sound.lock()->input.recording) return;
    if (!outcome.value) {
        app.listenText = outcome.error;
        app.listenCents.reset();
        return;
    }
    app.listenText = std::move(outcome.value->text);
    app.listenCents = outcome.value->cents;
    app.listenFine = outcome.value->fine;
    app.jobs.listenBuffer = std::move(outcome.value->window);
}

}  // namespace

std::string listenLine(const FineEstimate& fine, double reference, std::optional<double> tone) {
    if (!fine.measured()) {
        return fine.status == FineStatus::OutOfBand ? "Ascolto: tono fuori banda" : "Ascolto: nessun tono";
    }
    std::string line = "Ascolto: " + fineFigureText(fine);
    const int decimals = centsDecimals(fine.uncertainty, fine.frequency);
    if (const std::optional<NearestNote> note = nearestNote(fine.frequency, reference)) {
        line += " \u00b7 " + note->name + " " + signedFixed(note->cents, decimals) + " cent";
    }
    if (tone) {
        line += " \u00b7 dal tono agganciato " + signedFixed(centsBetween(fine.frequency, *tone), decimals) + " cent (" +
                signedFixed(fine.frequency - *tone, figureDecimals(fine.uncertainty)) + " Hz)";
    }
    return line;
}

ListenReading readListenWindow(std::vector<float> window, std::uint64_t rate, double reference,
                               const std::optional<BigFraction>& tone) {
    ListenReading reading;
    const FineEstimate fine = measureFineFrequency(window, rate);
    reading.text = listenLine(fine, reference, toneHz(tone));
    if (fine.measured()) {
        if (const std::optional<NearestNote> note = nearestNote(fine.frequency, reference)) reading.cents = note->cents;
    }
    reading.fine = fine;
    reading.window = std::move(window);
    return reading;
}

void updateListen(AppState& app, std::chrono::steady_clock::time_point now) {
    finishListen(app);
    bool recording = false;
    std::uint64_t rate = 0;
    std::optional<LockedTone> tone;
    const bool due = !app.jobs.listen.busy() && now - app.jobs.listenStarted >= kListenInterval;
    auto tail = std::make_shared<CaptureTail>();  // made here, filled under the lock
    {
        const SoundState::Locked s = app.sound.lock();
        recording = s->input.recording;
        rate = s->input.sampleRate;
        if (recording && due) {
            const double seconds = std::clamp(app.listenSeconds, kMinListenSeconds, kMaxListenSeconds);
            *tail = s->input.captured.tail(static_cast<std::uint64_t>(std::llround(seconds * static_cast<double>(rate))));
            tone = lockedTone(s->generator);
        }
    }
    if (!recording) {
        app.listenText.clear();
        app.listenCents.reset();
        app.listenFine = FineEstimate();
    }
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

void waitForListen(AppState& app) {
    app.jobs.listen.wait();
    finishListen(app);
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
        return;
    }
    app.referenceHz = *hz;
    app.statusLog = "La4 di riferimento: " + fixedText(*hz, 2) + " Hz.";
}

void setReferenceFormula(AppState& app, const std::string& formula) {
    app.referenceFormula = formula;
    applyReferenceFormula(app);
}

}  // namespace veltrano
