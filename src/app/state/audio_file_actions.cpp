// SPDX-License-Identifier: GPL-3.0-or-later
// What "ESPORTA AUDIO", "CARICA AUDIO" and "USA STIMA FINE" do to the tool's state. Each job
// owns or shares everything it reads, so the frame goes on drawing and playing.
#include "app/state/audio_file_actions.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

#include "app/state/audio_actions.h"
#include "app/state/open_file_actions.h"
#include "audiofile/audio_import.h"
#include "base/file_name.h"
#include "measure/fine_frequency.h"
#include "measure/frequency_estimate.h"

namespace veltrano {

namespace {

constexpr auto kQuietExport = std::chrono::seconds(1);  // shorter exports show no bar

// The trace the generator plays (or nothing) and its rate, read in one step.
TraceBuffer playingTrace(AppState& app, std::uint64_t* rate = nullptr) {
    const SoundState::Locked s = app.sound.lock();
    if (rate != nullptr) *rate = s->generator.sampleRate;
    return s->generator.mode == GeneratorMode::Trace ? s->generator.trace : TraceBuffer();
}

// The channels in strongestEstimate's order: the mix, then left and right.
constexpr const char* kChannelNames[] = {nullptr, "sinistro", "destro"};

// The trace's fine figure, or, with the channels of a stereo file, the strongest of the mix
// and each channel apart.
ChannelEstimate measureStrongest(const TraceBuffer& trace, const std::shared_ptr<const TraceChannels>& channels,
                                 std::uint64_t rate) {
    ChannelEstimate result;
    result.fine = measureFineFrequency(trace.samples(), rate);
    if (!channels) return result;
    const std::vector<FineEstimate> estimates = {result.fine, measureFineFrequency(channels->left, rate),
                                                 measureFineFrequency(channels->right, rate)};
    const std::size_t best = strongestEstimate(estimates);
    result.fine = estimates[best];
    result.channel = kChannelNames[best];
    return result;
}

}  // namespace

void startMeasurement(AppState& app, std::optional<MeasurementTarget> target) {
    app.fineFrequencyText.clear();
    app.fineWarningText.clear();
    app.jobs.measureTarget = std::move(target);
    std::uint64_t rate = 0;
    const TraceBuffer trace = playingTrace(app, &rate);
    if (trace.empty()) {
        app.fineEstimateText.clear();
        return;
    }
    app.fineEstimateText = kMeasuringText;
    // The frequency line waits for the fine figure: a rough bin is no figure to read first.
    app.frequencyText = kMeasuringText;
    // Channels of a file that no longer plays are let go.
    if (app.traceChannels && !app.traceChannels->mix.sameBuffer(trace)) app.traceChannels.reset();
    // One at a time: a measurement still running for an earlier trace is followed by this
    // one's when it finishes (finishMeasurement).
    if (app.jobs.measure.busy()) return;
    std::shared_ptr<const TraceChannels> channels = app.traceChannels;
    std::string error;
    if (!app.jobs.measure.start(
            [trace, channels, rate](JobContext&) { return measureStrongest(trace, channels, rate); },
            "Stima fine non disponibile", error)) {
        app.fineEstimateText = error;
        return;
    }
    app.jobs.measuredTrace = trace;
}

void finishMeasurement(AppState& app) {
    if (!app.jobs.measure.ready()) return;
    const JobOutcome<ChannelEstimate> outcome = app.jobs.measure.take();
    const TraceBuffer measured = std::move(app.jobs.measuredTrace);
    const TraceBuffer playing = playingTrace(app);
    if (!playing.sameBuffer(measured)) {
        // The trace changed meanwhile: measure the one that plays now, for the same field.
        if (!playing.empty()) startMeasurement(app, std::move(app.jobs.measureTarget));
        return;
    }
    const std::optional<MeasurementTarget> target = std::exchange(app.jobs.measureTarget, std::nullopt);
    if (!outcome.value) {
        app.fineEstimateText = outcome.error;
        app.frequencyText = outcome.error;
        return;
    }
    // The channels were kept for this measurement only.
    if (app.traceChannels && app.traceChannels->mix.sameBuffer(measured)) app.traceChannels.reset();
    const FineEstimate& fine = outcome.value->fine;
    // The fine figure is the frequency line's from now on, with its ±; the rough bin goes.
    // A trace with no finite sample keeps saying so.
    if (fine.measured() || app.frequencyText == kMeasuringText) {
        app.frequencyText = fine.measured() ? fineFigurePlain(fine) : fine.message;
    }
    app.roughEstimateText.clear();
    app.fineEstimateText = fineEstimateText(fine);
    if (outcome.value->channel != nullptr) app.fineEstimateText += std::string(" (canale ") + outcome.value->channel + ")";
    app.fineFrequencyText = fineFrequencyDecimal(fine);
    app.fineWarningText = fine.warning;
    if (!target) return;
    if (app.fineFrequencyText.empty()) {
        if (target->sayNoTone) {
            app.statusLog = "Stima fine: " + fine.message + " nella traccia, la formula resta invariata.";
        }
    } else if (app.formula() == target->formula) {
        app.setFormula(app.fineFrequencyText);
    }
}

bool fineEstimateShown(AppState& app) {
    return !app.fineEstimateText.empty() && app.sound.lock()->generator.mode == GeneratorMode::Trace;
}

void useFineEstimate(AppState& app) {
    if (!fineEstimateShown(app) || app.fineFrequencyText.empty()) return;
    app.setFormula(app.fineFrequencyText);
    app.statusLog = "Stima fine scritta nella formula: pronta per l'aggancio.";
}

void loadAudioAction(AppState& app, const PathChooser& choosePath) {
    if (app.jobs.load.busy()) return;
    const std::optional<std::string> path = choosePath();
    if (!path || path->empty()) return;
    startLoad(
        app, *path,
        [](LoadedFile& loaded) {
            loaded.kind = LoadedFile::Kind::Audio;
            loaded.audio = readAudioFile(loaded.path, ChannelLayout::MixedAndApart);
            if (!loaded.audio.ok) return;
            // NaN: no sample is a number, and the panel says so instead of a figure.
            loaded.estimate = anyFiniteSample(loaded.audio.samples)
                                  ? estimateFrequency(loaded.audio.samples, loaded.audio.rate)
                                  : std::numeric_limits<double>::quiet_NaN();
            loaded.trace = TraceBuffer(std::move(loaded.audio.samples));
        },
        "Caricamento audio non riuscito", "Memoria insufficiente: il file audio non entra nel Generatore.");
}

void applyLoadedAudio(AppState& app, LoadedFile& loaded) {
    if (!loaded.audio.ok) {
        app.statusLog = loaded.audio.message;
        return;
    }
    // The file takes the capture's place: a running capture ends without becoming the trace.
    std::shared_ptr<TraceChannels> channels;
    if (loaded.audio.channels.size() >= 2) {
        channels = std::make_shared<TraceChannels>();
        channels->mix = loaded.trace;
        channels->left = std::move(loaded.audio.channels[0]);
        channels->right = std::move(loaded.audio.channels[1]);
    }
    loadSamplesAsTrace(app, std::move(loaded.trace), loaded.audio.rate, loaded.estimate, std::move(channels));
    app.sampleRateSetting = static_cast<std::int32_t>(std::min<std::uint64_t>(loaded.audio.rate, kMaxSampleRate));
    app.statusLog = "File audio caricato: " + loaded.path + (loaded.audio.message.empty() ? "" : " (" + loaded.audio.message + ")");
    rememberFile(app, loaded.path);
}

AudioFormat audioFormatForPath(const std::string& path) {
    return hasExtension(path, ".flac") ? AudioFormat::Flac : AudioFormat::Wav16;
}

void exportAudioAction(AppState& app, const PathChooser& choosePath) {
    if (audioExportRunning(app)) return;
    // The worker's own copy: the frame and the sound thread go on with the original. The
    // trace is shared, so the copy is as quick for an hour as for a second.
    GeneratorState copy;
    RenderOptions options;
    try {
        const SoundState::Locked s = app.sound.lock();
        copy = s->generator;
        options.volume = s->output.volume;
    } catch (const std::bad_alloc&) {
        app.statusLog = "Memoria insufficiente: impossibile esportare la traccia.";
        return;
    }
    // A file plays at its nominal rate on any card: the card's correction stays out of it.
    copy.setClockCorrection(BigInt(1), BigInt(1));
    if (copy.mode == GeneratorMode::Idle || (copy.mode == GeneratorMode::Trace && copy.trace.empty())) {
        app.statusLog = "Nessun tono agganciato: niente da esportare.";
        return;
    }
    // A refused loop is said before any chooser opens.
    std::uint64_t frames = framesForSeconds(app.exportSeconds, copy.sampleRate);
    if (copy.mode == GeneratorMode::Sequence) {
        // A sequence is written whole, from its start to its `fine`.
        frames = sequenceRenderFrames(copy);
    } else if (app.exportLoop) {
        const LoopLength loop = loopLength(copy);
        if (!loop.ok) {
            app.statusLog = loop.message;
            return;
        }
        frames = loop.frames;
    }
    const std::optional<std::string> path = choosePath();
    if (!path || path->empty()) return;
    options.format = audioFormatForPath(*path);
    std::string error;
    const bool started = app.jobs.audioExport.start(
        [copy = std::move(copy), target = *path, frames, options](JobContext& context) {
            return renderAudioFile(copy, target, frames, options, [&context](double done) { context.setProgress(done); });
        },
        "Esportazione audio interrotta", error, "Memoria insufficiente: impossibile esportare la traccia.");
    app.statusLog = started ? "Esportazione audio in corso: " + *path : error;
    if (started) app.jobs.audioExportPath = *path;
}

bool audioExportRunning(const AppState& app) { return app.jobs.audioExport.busy(); }

void finishAudioExport(AppState& app) {
    if (!app.jobs.audioExport.busy()) return;
    JobOutcome<RenderResult> outcome = app.jobs.audioExport.take();
    if (!outcome.value && outcome.cancelled) {
        app.statusLog = "Esportazione audio annullata: nessun file scritto.";
        return;
    }
    app.statusLog = outcome.value ? outcome.value->message : outcome.error;
    if (outcome.value && outcome.value->ok) rememberFile(app, app.jobs.audioExportPath);
}

void cancelAudioExport(AppState& app) {
    if (!app.jobs.audioExport.busy()) return;
    app.jobs.audioExport.cancel();
    app.statusLog = "Annullamento dell'esportazione in corso...";
}

std::optional<double> audioExportProgress(const AppState& app, std::chrono::steady_clock::time_point now) {
    const Job<RenderResult>& job = app.jobs.audioExport;
    if (!job.busy() || now - job.started() < kQuietExport) return std::nullopt;
    return job.progress();
}

}  // namespace veltrano
