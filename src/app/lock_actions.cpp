// SPDX-License-Identifier: GPL-3.0-or-later
// The direct lock: the formula's lock step, then the generator and the state panel.
#include "app/lock_actions.h"

#include <mutex>

namespace veltrano {

void applyDirectLock(AppState& app, const FormulaLock& lock) {
    // The convergence table is emptied before the refusal check, so even a refused formula leaves
    // it empty.
    app.radarTable.clear();
    if (lock.refused) {
        app.statusLog = kFormulaErrorStatus;
        return;
    }
    const BigFraction& r = lock.fraction;
    {
        // The sound thread steps the generator under soundMutex, so the crossfade, relock and
        // scope rebuild happen together under it; the crossfade starts before lockToFraction
        // changes the generator.
        const std::lock_guard<std::mutex> sound(app.soundMutex);
        app.output.beginCrossfade(app.generator);
        app.generator.lockToFraction(r.num, r.den, static_cast<std::uint64_t>(app.sampleRateSetting),
                                     GeneratorSource::DirectLock);
        rebuildScope(app);
    }
    app.numeratorText = r.num.toString();
    app.denominatorText = r.den.toString();
    app.frequencyText = r.toDecimalString(kFrequencyDecimals);
    app.statusLog = r.zeroDivTrigger ? kDirectLockTriggerStatus : kDirectLockStatus;
}

void directLock(AppState& app) {
    // A running capture is ended before the formula is evaluated and applied.
    endCapture(app);
    applyDirectLock(app, lockFormula(app.formula()));
}

}  // namespace veltrano
