// SPDX-License-Identifier: GPL-3.0-or-later
// What "ESPORTA AUDIO", "CARICA AUDIO" and "USA STIMA FINE" do to the tool's state. The
// export's worker owns everything it reads, so the frame goes on drawing and playing.
#include "app/audio_file_actions.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "app/audio_actions.h"
#include "audiofile/audio_import.h"
#include "measure/fine_frequency.h"

namespace veltrano {

// Shared by the frame through app.audioExport and reached by the worker through a raw pointer. The
// destructor joins the worker, so the object that receives progress, result and done is not freed
// while the worker can still write them.
struct AudioExportJob {
    std::thread worker;
    // Written by the render's progress callback on the worker and read by audioExportProgress on
    // the frame, hence atomic.
    std::atomic<double> progress{0.0};
    std::atomic<bool> done{false};
    RenderResult result;  // written by the worker before `done`
    // Set when the job is made, after the path has been chosen, so the one-second quiet time
    // counts from the start of the render.
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();

    AudioExportJob() = default;
    AudioExportJob(const AudioExportJob&) = delete;
    AudioExportJob& operator=(const AudioExportJob&) = delete;
    ~AudioExportJob() {
        if (worker.joinable()) worker.join();
    }
};

namespace {

constexpr auto kQuietExport = std::chrono::seconds(1);  // shorter exports show no bar

// The size check comes first so that text.size() - end.size() cannot wrap around. The compare is
// case-sensitive: "song.flac" matches ".flac", and "song.Flac" matches neither form.
bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

void updateFineEstimate(AppState& app) {
    // Both texts are cleared first, so a generator without a trace, or a failed measurement,
    // leaves no estimate from an earlier trace.
    app.fineEstimateText.clear();
    app.fineFrequencyText.clear();
    const GeneratorState& g = app.generator;
    if (g.mode != GeneratorMode::Trace || g.trace.empty()) return;
    try {
        const FineEstimate fine = measureFineFrequency(g.trace, g.sampleRate);
        app.fineEstimateText = fineEstimateText(fine);
        app.fineFrequencyText = fineFrequencyDecimal(fine);
    } catch (const std::bad_alloc&) {
        // The measurement transforms the whole trace; an hour of it may not fit beside it.
        app.fineEstimateText = "Stima fine: memoria insufficiente per misurare la traccia";
    }
}

bool fineEstimateShown(const AppState& app) { return app.generator.mode == GeneratorMode::Trace && !app.fineEstimateText.empty(); }

void useFineEstimate(AppState& app) {
    // The estimate can be shown while the decimal is empty (the out-of-memory message), and then
    // there is nothing to use.
    if (!fineEstimateShown(app) || app.fineFrequencyText.empty()) return;
    app.setFormula(app.fineFrequencyText);
    app.statusLog = "Stima fine scritta nella formula: pronta per l'aggancio.";
}

void loadAudioAction(AppState& app, const PathChooser& choosePath) {
    const std::optional<std::string> path = choosePath();
    // A cancelled chooser or an empty path changes nothing, not even the status line.
    if (!path || path->empty()) return;
    const ImportedAudio audio = readAudioFile(*path);
    if (!audio.ok) {
        app.statusLog = audio.message;
        return;
    }
    // The file takes the capture's place: a running capture ends without becoming the trace.
    endCapture(app);
    // loadSamplesAsTrace writes its own out-of-memory status; this one replaces it with a message
    // that names the audio file.
    if (!loadSamplesAsTrace(app, audio.samples, audio.rate, estimateFrequency(audio.samples, audio.rate))) {
        app.statusLog = "Memoria insufficiente: il file audio non entra nel Generatore.";
        return;
    }
    // The field is an int32, so the file's 64-bit rate is capped at kMaxSampleRate before
    // narrowing. The trace keeps the file's own rate.
    app.sampleRateSetting = static_cast<std::int32_t>(std::min<std::uint64_t>(audio.rate, kMaxSampleRate));
    app.statusLog = "File audio caricato: " + *path + (audio.message.empty() ? "" : " (" + audio.message + ")");
}

AudioFormat audioFormatForPath(const std::string& path) {
    return endsWith(path, ".flac") || endsWith(path, ".FLAC") ? AudioFormat::Flac : AudioFormat::Wav16;
}

void exportAudioAction(AppState& app, const PathChooser& choosePath) {
    // Only one export at a time: a second press while one runs returns without a message.
    if (audioExportRunning(app)) return;
    const GeneratorState& g = app.generator;
    if (g.mode == GeneratorMode::Idle || (g.mode == GeneratorMode::Trace && g.trace.empty())) {
        app.statusLog = "Nessun tono agganciato: niente da esportare.";
        return;
    }
    // A refused loop is said before any chooser opens.
    std::uint64_t frames = framesForSeconds(app.exportSeconds, g.sampleRate);
    if (app.exportLoop) {
        const LoopLength loop = loopLength(g);
        if (!loop.ok) {
            app.statusLog = loop.message;
            return;
        }
        frames = loop.frames;
    }
    const std::optional<std::string> path = choosePath();
    if (!path || path->empty()) return;
    RenderOptions options;
    options.format = audioFormatForPath(*path);
    options.volume = app.output.volume;
    auto job = std::make_shared<AudioExportJob>();
    try {
        GeneratorState copy;  // the worker's own: the frame and the sound thread go on with the original
        {
            const std::lock_guard<std::mutex> lock(app.soundMutex);
            // The sound thread reads the generator, so the copy is taken under soundMutex.
            copy = g;
        }
        AudioExportJob* const j = job.get();
        // std::thread throws system_error when it cannot start, and copying the path can throw
        // bad_alloc. In either case the job is dropped with no joinable worker.
        job->worker = std::thread([j, copy = std::move(copy), target = *path, frames, options] {
            j->result = renderAudioFile(copy, target, frames, options, [j](double done) { j->progress = done; });
            j->done = true;
        });
    } catch (const std::bad_alloc&) {
        app.statusLog = "Memoria insufficiente: impossibile esportare la traccia.";
        return;
    } catch (const std::system_error&) {
        app.statusLog = "Errore scrittura file audio: " + *path;
        return;
    }
    // Stored only once the thread runs, so audioExportRunning turns true only for a started
    // render.
    app.audioExport = std::move(job);
    app.statusLog = "Esportazione audio in corso: " + *path;
}

bool audioExportRunning(const AppState& app) { return app.audioExport != nullptr; }

void pollAudioExport(AppState& app) {
    // done is the worker's last write, so once it is true the result is complete.
    if (!app.audioExport || !app.audioExport->done) return;
    finishAudioExport(app);
}

void finishAudioExport(AppState& app) {
    if (!app.audioExport) return;
    // Joined before the result is read and the job freed. The worker may still be between setting
    // done and returning.
    app.audioExport->worker.join();
    app.statusLog = app.audioExport->result.message;
    app.audioExport.reset();
}

std::optional<double> audioExportProgress(const AppState& app, std::chrono::steady_clock::time_point now) {
    // No bar during the first kQuietExport of an export.
    if (!app.audioExport || now - app.audioExport->started < kQuietExport) return std::nullopt;
    return app.audioExport->progress.load();
}

}  // namespace veltrano
