// SPDX-License-Identifier: GPL-3.0-or-later
// AppState helpers shared by every action, and the per-frame tick: the one place where
// finished jobs apply.
#include "app/state/app_state.h"

#include <algorithm>
#include <cstring>

#include "app/state/audio_file_actions.h"
#include "app/state/listen_actions.h"
#include "app/state/calibration_actions.h"
#include "app/jobs/lock_job.h"
#include "app/state/persist_actions.h"
#include "app/state/sequence_actions.h"
#include "app/state/view_actions.h"

namespace veltrano {

void AppState::setFormula(const std::string& text) {
    const std::size_t n = std::min(text.size(), formulaBuffer.size() - 1);
    std::memcpy(formulaBuffer.data(), text.data(), n);
    formulaBuffer[n] = '\0';
}

void rebuildScope(GeneratorState& generator, std::int32_t scopeZoom) {
    generator.resetScope(static_cast<std::uint64_t>(std::max(scopeZoom, 32)));
}

void endCapture(AppState& app) {
    // A calibration's recording is its own: what ends a capture ends the calibration.
    if (app.calibration.recording) {
        cancelCalibration(app);
        return;
    }
    app.sound.lock()->input.stopRecording();
}

void dropContentLines(AppState& app) {
    app.numeratorText.clear();
    app.denominatorText.clear();
    app.frequencyText.clear();
    app.fineEstimateText.clear();
    app.fineFrequencyText.clear();
    app.fineWarningText.clear();
    app.roughEstimateText.clear();
    app.calibrationText.clear();
    app.radarTable.clear();
    app.shownSequence.reset();
    dropViewReadings(app);
}

void frameTick(AppState& app) {
    finishLoad(app);
    finishLock(app);
    finishMeasurement(app);
    if (app.jobs.audioExport.ready()) finishAudioExport(app);
    updateListen(app);
    tickCalibration(app);
    applyClockCorrection(app);
    finishViewJobs(app);
    followSequence(app);
}

bool jobsBusy(const AppState& app) {
    const AppJobs& j = app.jobs;
    return j.lock.busy() || j.audioExport.busy() || j.measure.busy() || j.load.busy();
}

bool windowAnimates(AppState& app) {
    const AppJobs& j = app.jobs;
    if (jobsBusy(app) || j.listen.busy() || j.calibrate.busy() || app.views.spectrumJob.busy() ||
        app.calibration.recording) {
        return true;
    }
    const SoundState::Locked s = app.sound.lock();
    const GeneratorState& g = s->generator;
    // With the output off a tone still steps the oscilloscope along at "Vel. Visiva".
    const bool stepsAlone = g.mode != GeneratorMode::Idle && !g.paused && s->visualSpeed > 0;
    return s->output.active || s->input.recording || s->input.listening || stepsAlone;
}

void settleJobs(AppState& app) {
    // Applying a load starts its measurement, hence the loop.
    while (jobsBusy(app)) {
        app.jobs.load.wait();
        app.jobs.lock.wait();
        app.jobs.measure.wait();
        app.jobs.audioExport.wait();
        frameTick(app);
    }
}

}  // namespace veltrano
