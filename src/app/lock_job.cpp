// SPDX-License-Identifier: GPL-3.0-or-later
// The lock worker: one thread per lock, joined when its result is applied.
#include "app/lock_job.h"

#include <memory>
#include <thread>
#include <utility>

namespace veltrano {

namespace {

void evaluate(LockSlot& slot) {
    if (slot.testDelay.count() > 0) std::this_thread::sleep_for(slot.testDelay);
    if (slot.kind == LockKind::Direct) {
        slot.direct = lockFormula(slot.formula);
    } else {
        slot.radar = radarLockCheckedFormula(slot.formula, slot.radarCycles);
    }
    slot.done.store(true, std::memory_order_release);
}

}  // namespace

bool lockRunning(const AppState& app) { return app.lockWorker.slot != nullptr; }

bool startLock(AppState& app, LockKind kind) {
    if (lockRunning(app)) return false;
    endCapture(app);
    auto slot = std::make_shared<LockSlot>();
    slot->kind = kind;
    slot->formula = app.formula();
    slot->radarCycles = app.radarCycles;
    slot->testDelay = app.lockWorker.testDelay;
    slot->replacementsAtStart = app.generatorReplacements;
    app.lockWorker.thread = std::thread([slot] { evaluate(*slot); });
    app.lockWorker.slot = std::move(slot);
    app.statusLog = kLockRunningStatus;
    return true;
}

bool finishLock(AppState& app) {
    LockWorker& w = app.lockWorker;
    if (!w.slot || !w.slot->done.load(std::memory_order_acquire)) return false;
    if (w.thread.joinable()) w.thread.join();  // waitForLock may have joined it already
    const std::shared_ptr<LockSlot> slot = std::move(w.slot);
    if (slot->replacementsAtStart != app.generatorReplacements) {
        // A load or a capture came after the press: what the user chose last stays.
        app.statusLog = kLockSupersededStatus;
        return true;
    }
    if (slot->kind == LockKind::Direct) {
        applyDirectLock(app, slot->direct);
    } else {
        applyRadarLock(app, std::move(slot->radar));
    }
    return true;
}

void waitForLock(AppState& app) {
    if (app.lockWorker.thread.joinable()) app.lockWorker.thread.join();
}

void abandonLock(AppState& app) {
    if (app.lockWorker.thread.joinable()) app.lockWorker.thread.detach();
}

}  // namespace veltrano
