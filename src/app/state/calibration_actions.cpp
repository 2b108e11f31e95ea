// SPDX-License-Identifier: GPL-3.0-or-later
// The card's calibration: the devices opened away from the sound lock and installed under
// it, the fine measurement as a job, the figures kept per device, and the clock correction.
#include "app/state/calibration_actions.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <numeric>
#include <utility>

#include "base/number_text.h"
#include "bigmath/big_fraction.h"
#include "measure/figure_text.h"

namespace veltrano {

namespace {

using Clock = std::chrono::steady_clock;

// Gives the current time in UTC as "YYYY-MM-DD HH:MM", the date stamped on a kept record. gmtime_r
// fills the local `parts`, so no shared static is touched. strftime returns the count of
// characters written, and 32 bytes easily hold the 16 it writes.
std::string utcNow() {
    const std::time_t t = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&t, &parts);
    char text[32];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &parts);
    return std::string(text, n);
}

// Stops the recording and the log, and closes an output the calibration opened; what was
// recorded and logged is handed back (moved out under the lock, freed or used outside it).
void endRecording(AppState& app, CaptureBuffer& captured, std::vector<PlayedReading>& log) {
    CalibrationRun& run = app.calibration;
    const SoundState::Locked s = app.sound.lock();
    // The capture is moved out under the lock, so the caller frees or measures it after the lock
    // is released.
    captured = s->input.takeCapture();
    s->output.loggingPlayed = false;
    // Swapping hands the log to the caller and leaves the output holding the caller's empty
    // vector, so nothing is allocated or freed under the lock.
    log.swap(s->output.playedLog);
    // Only an output this run opened itself is closed; one that was already playing keeps playing.
    if (run.openedOutput) s->output.closeWithFade();
    run.recording = false;
}

// Keeps one record per output and input pair: an older record for the same pair is erased and the
// new one is appended, so the list stays ordered oldest to newest, which the forward scan in
// currentCardClock relies on. The output fields are set only when that figure was measured, and
// otherwise keep their defaults.
void keepFigures(AppState& app, const AppJobs::CalibrationFigures& figures) {
    const CalibrationRun& run = app.calibration;
    CardClockRecord record;
    record.outputDevice = run.outputDevice;
    record.inputDevice = run.inputDevice;
    record.ratioPpm = figures.ratio.ppm;
    record.ratioUncertainty = figures.ratio.uncertainty;
    if (figures.output.measured) {
        record.outputPpm = figures.output.ppm;
        record.outputUncertainty = figures.output.uncertainty;
    }
    record.seconds = run.seconds;
    record.date = utcNow();
    std::vector<CardClockRecord>& kept = app.cardClocks;
    kept.erase(std::remove_if(kept.begin(), kept.end(),
                              [&](const CardClockRecord& r) {
                                  return r.outputDevice == record.outputDevice && r.inputDevice == record.inputDevice;
                              }),
               kept.end());
    kept.push_back(std::move(record));  // the newest last
}

// " · plausibile" or " · non plausibile (...)".
std::string judgement(const ClockFigure& figure) {
    // An empty reason from implausibility means the figure is plausible.
    const std::string why = implausibility(figure.ppm, figure.uncertainty);
    return why.empty() ? " · plausibile" : " · non plausibile (" + why + ")";
}

// The two figures of a run, each judged; the output's says it is the one a correction applies.
std::string judgedFigures(const ClockFigure& ratio, const ClockFigure& output, double seconds) {
    // The ratio line is always present. The output line is added only when it was measured, and
    // its suffix says whether "Correggi clock" would apply it, by the same plausibility test
    // chooseClockCorrection uses.
    std::string text = cardRatioText(ratio, seconds) + judgement(ratio);
    if (!output.measured) return text;
    text += "\n" + outputClockText(output) + judgement(output);
    text += implausibility(output.ppm, output.uncertainty).empty() ? ": la cifra che \"Correggi clock\" applica"
                                                                   : ": mai applicata";
    return text;
}

// Runs on each tick and does nothing until the job is ready, then takes its outcome once. A
// cancelled job shows the cancelled text, and a failed job shows its error. An unmeasured ratio is
// also copied to the status line, and nothing is kept. Otherwise both figures are judged and kept
// for the devices.
void finishCalibrationJob(AppState& app) {
    if (!app.jobs.calibrate.ready()) return;
    JobOutcome<AppJobs::CalibrationFigures> outcome = app.jobs.calibrate.take();
    if (outcome.cancelled) {
        app.calibrationText = kCalibrationCancelledText;
        return;
    }
    if (!outcome.value) {
        app.calibrationText = outcome.error;
        return;
    }
    const AppJobs::CalibrationFigures& figures = *outcome.value;
    app.calibrationText = cardRatioText(figures.ratio, app.calibration.seconds);
    if (!figures.ratio.measured) {
        app.statusLog = app.calibrationText;
        return;
    }
    app.calibrationText = judgedFigures(figures.ratio, figures.output, app.calibration.seconds);
    keepFigures(app, figures);
    app.statusLog = "Calibrazione completata.";
}

}  // namespace

// Covers both phases of a run: the recording, and then the job measuring it. pressCalibrate treats
// either one as a cancel.
bool calibrationRunning(const AppState& app) { return app.calibration.recording || app.jobs.calibrate.busy(); }

void pressCalibrate(AppState& app, Clock::time_point now) {
    if (calibrationRunning(app)) {
        cancelCalibration(app);
        return;
    }
    CalibrationRun& run = app.calibration;
    // The run lasts the clamped seconds plus kCalibrationSkipSeconds of recording, and the
    // measurement uses the clamped figure.
    run.seconds = static_cast<double>(std::clamp(app.calibrationSeconds, kMinCalibrationSeconds, kMaxCalibrationSeconds));
    const double recorded = run.seconds + kCalibrationSkipSeconds;
    // Room for a reading per period at any rate, given outside the lock.
    std::vector<PlayedReading> log;
    // The readings are reserved for the whole recording at the highest rate before the lock is
    // taken, so appending while logging need not grow the vector under the lock.
    log.reserve(static_cast<std::size_t>(recorded * (static_cast<double>(kMaxSampleRate) / 1024.0 + 250.0)));
    // What is checked and copied under the lock is small; the devices open, and the tone's
    // frequency is worked out, away from it.
    BigInt step;
    BigInt modulus;
    bool outputActive = false;
    {
        const SoundState::Locked s = app.sound.lock();
        const GeneratorState& g = s->generator;
        // Only a Fraction-mode generator counts as a locked tone. This check and the capture check
        // refuse the run before any device is opened.
        if (g.mode != GeneratorMode::Fraction) {
            app.calibrationText = kCalibrationNeedsToneText;
            return;
        }
        if (s->input.recording) {
            app.calibrationText = "Calibrazione: ferma prima la registrazione in corso.";
            return;
        }
        run.rate = g.sampleRate;
        step = g.phaseStep();
        modulus = g.phaseModulus();
        outputActive = s->output.active;
    }
    // What each sample really steps, so that a corrected tone is measured as it is played.
    run.lockedHz = toDouble(step.multiply(BigInt(run.rate)), modulus);
    OwnedSound input = AudioInputDevice::openStarted(run.rate, app.inputDeviceName);
    if (input == nullptr) {
        app.calibrationText = "Calibrazione: impossibile accedere al dispositivo di ingresso audio.";
        return;
    }
    // Records whether the run owns the output, so that endRecording closes only an output it
    // opened.
    run.openedOutput = !outputActive;
    OwnedSound output;
    if (run.openedOutput) {
        output.reset(soundOpenPlayback(static_cast<std::uint32_t>(run.rate), AudioOutputDevice::kChannels,
                                       app.outputDeviceName));
        if (output == nullptr) {
            app.calibrationText = "Calibrazione: errore apertura scheda audio in uscita.";
            return;
        }
    }
    CaptureBuffer earlier;  // an old capture not taken, freed after the lock
    {
        const SoundState::Locked s = app.sound.lock();
        // Unpausing makes the locked tone actually sound during the recording.
        s->generator.paused = false;
        earlier = s->input.takeCapture();
        s->input.install(std::move(input), run.rate);
        if (output != nullptr) s->output.install(std::move(output), static_cast<std::int32_t>(run.rate));
        // The reserved vector goes to the output and is cleared, so logging starts empty with its
        // capacity intact. The previous log ends up in `log` and is freed outside the lock.
        s->output.playedLog.swap(log);
        s->output.playedLog.clear();
        s->output.loggingPlayed = true;
    }
    run.recording = true;
    // The end time is the recorded seconds, skip included, converted to the steady clock's ticks.
    run.ends = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(recorded));
    run.outputDevice = app.outputDeviceName;
    run.inputDevice = app.inputDeviceName;
    app.reportedCaptureEnd = CaptureEnd::None;
    app.calibrationText = kCalibrationRunningText;
    app.statusLog = "Calibrazione della scheda: tono in uscita e ingresso in registrazione...";
}

// Works whether the run is in the recording phase, the job phase, or neither. The recording's
// capture and log are dropped with these locals. Taking any ready outcome after the wait keeps
// finishCalibrationJob from showing it later.
void cancelCalibration(AppState& app) {
    if (app.calibration.recording) {
        CaptureBuffer captured;
        std::vector<PlayedReading> log;
        endRecording(app, captured, log);
    }
    app.jobs.calibrate.cancelAndWait();
    if (app.jobs.calibrate.ready()) app.jobs.calibrate.take();
    app.calibrationText = kCalibrationCancelledText;
    app.statusLog = kCalibrationCancelledText;
}

void tickCalibration(AppState& app, Clock::time_point now) {
    // A finished job is handled before a new one can be started below.
    finishCalibrationJob(app);
    CalibrationRun& run = app.calibration;
    if (!run.recording || now < run.ends) return;
    CaptureBuffer captured;
    std::vector<PlayedReading> log;
    endRecording(app, captured, log);
    const double lockedHz = run.lockedHz;
    const std::uint64_t rate = run.rate;
    // The capture and log move into shared pointers, so the job body owns them without copying the
    // buffers.
    auto body = [captured = std::make_shared<CaptureBuffer>(std::move(captured)),
                 log = std::make_shared<std::vector<PlayedReading>>(std::move(log)), lockedHz,
                 rate](JobContext&) {
        AppJobs::CalibrationFigures figures;
        figures.ratio = inputOverOutput(captured->take(), rate, lockedHz);
        std::vector<ClockSample> readings;
        readings.reserve(log->size());
        if (!log->empty()) {
            // Times are taken from the first reading, so that reading sits at 0 s and each sample
            // pairs the frames played with the seconds since then. An empty log passes no
            // readings.
            const Clock::time_point start = log->front().at;
            for (const PlayedReading& r : *log) {
                readings.push_back({r.frames, std::chrono::duration<double>(r.at - start).count()});
            }
        }
        figures.output = rateOverSystemClock(readings, static_cast<double>(rate));
        return figures;
    };
    std::string error;
    // If the job cannot start, its error replaces the running text.
    if (!app.jobs.calibrate.start(std::move(body), "Calibrazione non riuscita", error)) app.calibrationText = error;
}

// Skips records of other outputs. A record with the current input always replaces the one found,
// and any other record replaces it only while the one found lacks that input. The result is the
// newest record for both devices, or else the newest for the output. For example, with A/x, A/y,
// A/z kept and input y, the result is A/y; with input w, it is A/z.
const CardClockRecord* currentCardClock(const AppState& app) {
    const CardClockRecord* found = nullptr;
    for (const CardClockRecord& r : app.cardClocks) {
        if (r.outputDevice != app.outputDeviceName) continue;
        if (found == nullptr || r.inputDevice == app.inputDeviceName || found->inputDevice != app.inputDeviceName) {
            found = &r;
        }
    }
    return found;
}

std::string calibrationSummary(const AppState& app, Clock::time_point now) {
    if (app.calibration.recording) {
        const double left = std::chrono::duration<double>(app.calibration.ends - now).count();
        // The time left is rounded up and never goes below zero, so 2.3 s left shows as "3 s".
        return std::string(kCalibrationRunningText) + " ancora " + fixedText(std::max(0.0, std::ceil(left)), 0) + " s";
    }
    if (app.jobs.calibrate.busy()) return std::string(kCalibrationRunningText) + " misura del tono di ritorno";
    // The last run's outcome text takes priority over the kept figures until a device change
    // clears it.
    if (!app.calibrationText.empty()) return app.calibrationText;
    const CardClockRecord* r = currentCardClock(app);
    if (r == nullptr) return {};
    // The kept record is rebuilt into figures, with the output only when measured, and judged as
    // it was after the run.
    const ClockFigure ratio{true, r->ratioPpm, r->ratioUncertainty, {}};
    ClockFigure output;
    if (r->outputMeasured()) output = ClockFigure{true, r->outputPpm, r->outputUncertainty, {}};
    std::string text = judgedFigures(ratio, output, r->seconds);
    const std::size_t firstLine = text.find('\n');
    // The date goes at the end of the first line, the ratio's, or at the end of the text when
    // there is only one line.
    text.insert(firstLine == std::string::npos ? text.size() : firstLine, ", " + r->date + " UTC");
    return text;
}

std::string implausibility(double ppm, double uncertainty) {
    // The checks run in order: an invalid figure first, then the size, then the uncertainty. For
    // example, 1200 ppm ± 0.5 gives "oltre ±1000 ppm".
    if (!std::isfinite(ppm) || !std::isfinite(uncertainty) || uncertainty < 0.0) return "cifra non valida";
    if (std::fabs(ppm) > kMaxPlausiblePpm) return "oltre ±" + fixedText(kMaxPlausiblePpm, 0) + " ppm";
    if (uncertainty > kMaxPlausibleUncertaintyPpm) {
        return "incertezza oltre " + fixedText(kMaxPlausibleUncertaintyPpm, 0) + " ppm";
    }
    return {};
}

ClockCorrectionChoice chooseClockCorrection(const CardClockRecord* record) {
    ClockCorrectionChoice choice;
    if (record == nullptr) {
        choice.why = "Nessuna calibrazione per questi dispositivi: premi prima \"CALIBRA SCHEDA\".";
        return choice;
    }
    if (!record->outputMeasured()) {
        choice.why = "La calibrazione di questi dispositivi non ha misurato l'uscita rispetto all'orologio di sistema: "
                     "ripeti \"CALIBRA SCHEDA\".";
        return choice;
    }
    // The figures are filled in even when implausible, so the reason can quote them. `usable`
    // becomes true only past every check.
    choice.ppm = record->outputPpm;
    choice.uncertainty = record->outputUncertainty;
    const std::string why = implausibility(record->outputPpm, record->outputUncertainty);
    if (!why.empty()) {
        choice.why = "La cifra dell'uscita (" + ppmText(record->outputPpm, record->outputUncertainty) +
                     ") non è plausibile: " + why + ". Ripeti \"CALIBRA SCHEDA\" su una macchina meno carica.";
        return choice;
    }
    choice.usable = true;
    return choice;
}

ClockCorrectionChoice clockCorrectionChoice(const AppState& app) { return chooseClockCorrection(currentCardClock(app)); }

// For example, 12.3456 ppm rounds to 12346 thousandths, giving 1000012346 / 1000000000, which the
// gcd of 2 reduces to 500006173 / 500000000. A ppm of 0, or one that is not finite, gives 1/1.
void clockRatioFromPpm(double ppm, BigInt& rateNum, BigInt& rateDen) {
    constexpr std::int64_t kScale = 1'000'000'000;  // a thousandth of a ppm
    // Past a tenth either way no card is that far off: the rate stays positive whatever the file says.
    constexpr double kFarthest = 100'000.0;
    const double clamped = std::isfinite(ppm) ? std::clamp(ppm, -kFarthest, kFarthest) : 0.0;
    // With the clamp, `num` stays between 0.9 × 10^9 and 1.1 × 10^9, so the rate is never zero or
    // negative.
    std::int64_t num = kScale + static_cast<std::int64_t>(std::llround(clamped * 1000.0));
    std::int64_t den = kScale;
    const std::int64_t common = std::gcd(num, den);
    rateNum = BigInt(num / common);
    rateDen = BigInt(den / common);
}

void applyClockCorrection(AppState& app) {
    // The default of 1/1 is the plain tone, applied when the box is off or the choice is unusable.
    BigInt num(1);
    BigInt den(1);
    if (app.clockCorrection) {
        const ClockCorrectionChoice choice = clockCorrectionChoice(app);
        if (choice.usable) clockRatioFromPpm(choice.ppm, num, den);
    }
    app.sound.lock()->generator.setClockCorrection(num, den);
}

std::string cardFrequencyText(AppState& app) {
    const CardClockRecord* r = currentCardClock(app);
    if (r == nullptr || !r->outputMeasured()) return {};
    double hz = 0.0;
    bool corrected = false;
    {
        // A few leading limbs read: nothing here grows with the fraction.
        const SoundState::Locked s = app.sound.lock();
        if (s->generator.mode != GeneratorMode::Fraction) return {};
        hz = toDouble(s->generator.numerator, s->generator.denominator);
        corrected = s->generator.clockCorrected();
    }
    const ClockCorrectionChoice choice = chooseClockCorrection(r);
    const std::string figure = ppmText(r->outputPpm, r->outputUncertainty);
    // An implausible figure is quoted, but no frequency is derived from it.
    if (!choice.usable) return "Suonata dalla scheda: non stimata (uscita " + figure + ", non plausibile)";
    // The figure's uncertainty carries over to the frequency, and so do its digits.
    FineEstimate played;
    played.status = FineStatus::Measured;
    // For example, at 1000 Hz with +20 ppm ± 0.05, the uncorrected frequency is 1000.02 Hz, with
    // an uncertainty of 1000 × 0.1 × 1e-6 = 0.0001 Hz because of the tenth-ppm floor. The
    // corrected frequency stays at 1000 Hz.
    played.frequency = corrected ? hz : hz * (1.0 + r->outputPpm * 1e-6);
    // As ppmText shows it: never below a tenth of a ppm.
    played.uncertainty = std::fabs(hz) * std::max(0.1, r->outputUncertainty) * 1e-6;
    if (corrected) return "Suonata dalla scheda: " + fineFigureText(played) + " (clock corretto con l'uscita " + figure + ")";
    return "Suonata dalla scheda: " + fineFigureText(played) + " (clock " + figure + ")";
}

}  // namespace veltrano
