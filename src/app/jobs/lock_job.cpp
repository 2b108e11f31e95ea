// SPDX-License-Identifier: GPL-3.0-or-later
// The lock's job: the formula and the radar cycles are copied in, the evaluation comes out.
#include "app/jobs/lock_job.h"

#include <string>
#include <utility>

#include "app/state/audio_actions.h"
#include "app/state/lock_actions.h"
#include "app/state/radar_actions.h"

namespace veltrano {

bool lockRunning(const AppState& app) { return app.jobs.lock.busy(); }

bool startLock(AppState& app, LockKind kind) {
    if (lockRunning(app)) return false;
    endCapture(app);
    std::string error;
    const bool started = app.jobs.lock.start(
        [kind, formula = app.formula(), cycles = app.radarCycles,
         delay = app.jobs.lockTestDelay](JobContext& context) {
            context.pause(delay);
            LockOutcome outcome;
            outcome.kind = kind;
            if (kind == LockKind::Direct) {
                outcome.direct = lockFormula(formula);
            } else {
                outcome.radar = radarLockCheckedFormula(formula, cycles);
            }
            return outcome;
        },
        "Aggancio non riuscito", error);
    if (!started) {
        app.statusLog = error;
        return false;
    }
    app.jobs.lockReplacementsAtStart = app.generatorReplacements;
    app.statusLog = kLockRunningStatus;
    return true;
}

bool finishLock(AppState& app) {
    if (!app.jobs.lock.ready()) return false;
    JobOutcome<LockOutcome> outcome = app.jobs.lock.take();
    const bool play = std::exchange(app.jobs.playAfterLock, false);
    if (!outcome.value) {
        app.statusLog = outcome.error;
        return true;
    }
    if (app.jobs.lockReplacementsAtStart != app.generatorReplacements) {
        // A load or a capture came after the press: what the user chose last stays.
        app.statusLog = kLockSupersededStatus;
        return true;
    }
    const std::uint64_t before = app.generatorReplacements;
    if (outcome.value->kind == LockKind::Direct) {
        applyDirectLock(app, outcome.value->direct);
    } else {
        applyRadarLock(app, std::move(outcome.value->radar));
    }
    // "ATTIVA USCITA AUDIO" pressed with nothing locked: the tone now locked plays, and the
    // status line keeps what the lock said before it.
    if (play && app.generatorReplacements != before) {
        const std::string locked = app.statusLog;
        startAudioOutput(app);
        app.statusLog = locked + " " + app.statusLog;
    }
    return true;
}

void waitForLock(AppState& app) { app.jobs.lock.wait(); }

}  // namespace veltrano
