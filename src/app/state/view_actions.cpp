// SPDX-License-Identifier: GPL-3.0-or-later
// The strobe and spectrum views' state work. Under the sound lock only copies: the newest
// input (a bounded tail), a trace by reference, the generator's exact fraction; every
// demodulation, transform and measurement runs outside it.
#include "app/state/view_actions.h"

#include "app/state/sequence_actions.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "audiofile/audio_render.h"
#include "bigmath/big_fraction.h"
#include "base/number_text.h"
#include "measure/notes.h"

namespace veltrano {

namespace {

// The spectrum of `samples` and the fine frequency of the same samples.
SpectrumResult analyse(SpectrumSource source, const std::vector<float>& samples, std::uint64_t rate,
                       const JobContext& context) {
    SpectrumResult r;
    r.source = source;
    r.spectrum = welchSpectrum(samples.data(), samples.size(), liveSpectrumSize(rate), rate,
                               [&context] { return context.cancelled(); });
    r.peak = measureFineFrequency(samples, rate);
    return r;
}

// A start that fails (no thread to be had) leaves the spectrum as it is; the next frame
// that finds the job free tries again for the live input.
template <class Body>
void startSpectrumJob(AppState& app, Body body) {
    std::string error;
    app.views.spectrumJob.start(std::move(body), "Spettro interrotto", error);
}

// The frequency the strobe turns against: the locked tone, or the note nearest the input
// while it records (an earlier recording's note belongs to that recording).
void chooseStrobeReference(AppState& app, double lockedHz, bool recording) {
    LiveViews& v = app.views;
    if (lockedHz > 0.0) {
        v.strobeReferenceHz = lockedHz;
        v.strobeReference = "tono bloccato (" + fixedText(lockedHz, 3) + " Hz)";
        return;
    }
    const std::optional<NearestNote> note =
        recording ? nearestNote(v.inputHz, app.referenceHz) : std::optional<NearestNote>();
    if (!note) {
        v.strobeReferenceHz = 0.0;
        v.strobeReference.clear();
        return;
    }
    v.strobeReferenceHz = nearestNoteHz(v.inputHz, app.referenceHz);
    v.strobeReference = note->name + " (" + fixedText(v.strobeReferenceHz, 3) + " Hz)";
}

}  // namespace

double fractionHz(const BigInt& numerator, const BigInt& denominator) {
    if (denominator.isZero()) return 0.0;
    const double hz = std::fabs(toDouble(numerator, denominator));
    return std::isfinite(hz) ? hz : 0.0;
}

void selectScopeView(AppState& app, ScopeView view) { app.scopeView = view; }

void updateLiveViews(AppState& app, std::chrono::steady_clock::time_point now) {
    LiveViews& v = app.views;
    if (app.scopeView == ScopeView::Oscilloscope || app.scopeView == ScopeView::Scale) return;
    const bool strobe = app.scopeView == ScopeView::Strobe;
    const bool jobFree = !v.spectrumJob.busy();
    const bool liveDue = jobFree && now - v.lastLiveStart >= kLiveSpectrumPeriod;

    bool recording = false;
    std::uint64_t rate = 0;
    std::uint64_t first = 0;
    double lockedHz = 0.0;
    std::vector<float> liveSamples;
    // The newest input, shared under the lock and copied after it.
    CaptureTail strobeTail;
    CaptureTail liveTail;
    std::optional<GeneratorState> tone;  // a copy of the generator, for a new lock's spectrum
    TraceBuffer trace;
    std::uint64_t traceRate = 0;
    // A playing sequence: the frame it stands at, read from the panel's own reader outside
    // the lock, at most once per kSequenceSpectrumPeriod.
    std::optional<std::uint64_t> sequenceAt;
    const bool sequenceDue = !strobe && jobFree && app.shownSequence && now - v.lastLiveStart >= kSequenceSpectrumPeriod;
    {
        const SoundState::Locked s = app.sound.lock();
        const GeneratorState& g = s->generator;
        recording = s->input.recording;
        rate = s->input.sampleRate;
        if (g.mode == GeneratorMode::Fraction) lockedHz = fractionHz(g.numerator, g.denominator);
        if (recording) {
            if (strobe) {
                strobeTail = s->input.captured.tail(strobeWindowSamples(rate));
                first = s->input.captured.size() - strobeTail.size();
            }
            if (liveDue && (!strobe || lockedHz == 0.0)) liveTail = s->input.captured.tail(liveSpectrumSize(rate));
        } else if (!strobe && jobFree && g.mode == GeneratorMode::Trace && !g.trace.empty() &&
                   !g.trace.sameBuffer(v.spectrumTrace)) {
            trace = g.trace;
            traceRate = g.sampleRate;
        } else if (!strobe && jobFree && g.mode == GeneratorMode::Fraction &&
                   (v.toneRate != g.sampleRate || g.numerator.compare(v.toneNumerator) != 0 ||
                    g.denominator.compare(v.toneDenominator) != 0)) {
            tone.emplace(g);
        } else if (sequenceDue && g.mode == GeneratorMode::Sequence &&
                   g.sequencePlayer.position() != v.sequenceFrame) {
            sequenceAt = g.sequencePlayer.position();
        }
    }

    if (recording && strobe) strobeTail.copyTo(v.tail);
    liveTail.copyTo(liveSamples);
    v.lockedHz = lockedHz;
    if (strobe) {
        chooseStrobeReference(app, lockedHz, recording);
        for (std::size_t i = 0; i < v.strobe.size(); ++i) {
            v.strobe[i] = recording && v.strobeReferenceHz > 0.0
                              ? readStrobe(v.tail.data(), v.tail.size(), first, static_cast<double>(rate),
                                           v.strobeReferenceHz * kStrobePartials[i], v.strobe[i])
                              : StrobeReading{};
        }
    }

    if (!liveSamples.empty()) {
        v.lastLiveStart = now;
        startSpectrumJob(app, [samples = std::move(liveSamples), rate](JobContext& context) {
            return analyse(SpectrumSource::Input, samples, rate, context);
        });
    } else if (!trace.empty()) {
        v.spectrumTrace = trace;
        startSpectrumJob(app, [trace, traceRate](JobContext& context) {
            return analyse(SpectrumSource::Trace, trace.samples(), traceRate, context);
        });
    } else if (tone) {
        v.toneNumerator = tone->numerator;
        v.toneDenominator = tone->denominator;
        v.toneRate = tone->sampleRate;
        startSpectrumJob(app, [g = std::move(*tone)](JobContext& context) {
            std::vector<float> left(kToneSpectrumSamples);
            std::vector<float> right(kToneSpectrumSamples);
            renderStream(g, 0, left.size(), left.data(), right.data());
            return analyse(SpectrumSource::Tone, left, g.sampleRate, context);
        });
    } else if (sequenceAt) {
        // What the sequence plays from here, partials, pulses and noise included: the
        // reader is a copy that shares the plans, so only its small counters are copied.
        v.lastLiveStart = now;
        v.sequenceFrame = *sequenceAt;
        const SequenceShown& shown = *app.shownSequence;
        std::string name = shown.sequence->name + " da " + framesClock(*sequenceAt, shown.reader.rate());
        startSpectrumJob(app, [reader = shown.reader, at = *sequenceAt, name = std::move(name)](JobContext& context) mutable {
            std::vector<float> frames(2 * kToneSpectrumSamples);
            reader.seek(at);
            reader.render(frames.data(), kToneSpectrumSamples);
            std::vector<float> left(kToneSpectrumSamples);
            for (std::size_t i = 0; i < left.size(); ++i) left[i] = frames[2 * i];
            SpectrumResult r = analyse(SpectrumSource::Sequence, left, reader.rate(), context);
            r.name = std::move(name);
            return r;
        });
    }
}

void dropViewReadings(AppState& app) {
    LiveViews& v = app.views;
    v.spectrumJob.cancel();
    v.spectrum.reset();
    v.spectrumFailure.clear();
    v.spectrumTrace = TraceBuffer();
    v.toneRate = 0;
    v.sequenceFrame = ~std::uint64_t{0};
    v.lastLiveStart = {};
    v.inputHz = 0.0;
    v.strobe = {};
    v.strobeReferenceHz = 0.0;
    v.strobeReference.clear();
}

void finishViewJobs(AppState& app) {
    LiveViews& v = app.views;
    if (!v.spectrumJob.ready()) return;
    JobOutcome<SpectrumResult> outcome = v.spectrumJob.take();
    // Dropped with what it was of (dropViewReadings).
    if (outcome.cancelled) return;
    if (!outcome.value) {
        // A failed spectrum (memory running out on a long trace) says so in place of an old one.
        v.spectrum.reset();
        v.spectrumFailure = outcome.error;
        return;
    }
    v.spectrumFailure.clear();
    if (outcome.value->source == SpectrumSource::Input) {
        v.inputHz = outcome.value->peak.measured() ? outcome.value->peak.frequency : 0.0;
    }
    if (!outcome.value->spectrum.empty()) v.spectrum = std::move(outcome.value);
}

std::string strobeSummary(const AppState& app) {
    const LiveViews& v = app.views;
    if (!v.strobe[0].valid) return v.strobeReference;
    return v.strobeReference + " deriva " + strobeDriftText(v.strobe[0].drift, v.strobeReferenceHz);
}

std::string spectrumSummary(const AppState& app) {
    const LiveViews& v = app.views;
    if (!v.spectrum) return {};
    const char* of = v.spectrum->source == SpectrumSource::Input      ? "Input"
                     : v.spectrum->source == SpectrumSource::Trace    ? "Traccia"
                     : v.spectrum->source == SpectrumSource::Sequence ? "Sequenza"
                                                                      : "Tono bloccato";
    const std::string peak = v.spectrum->peak.measured() ? fineFigureText(v.spectrum->peak) : v.spectrum->peak.message;
    return std::string(of) + ": picco " + peak;
}

}  // namespace veltrano
