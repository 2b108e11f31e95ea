// SPDX-License-Identifier: GPL-3.0-or-later
// The direct lock: the formula's lock step, then the generator and the state panel.
#include "app/state/lock_actions.h"


namespace veltrano {

void applyDirectLock(AppState& app, const FormulaLock& lock) {
    app.radarTable.clear();
    if (lock.refused) {
        app.statusLog = lock.refusal;
        return;
    }
    const BigFraction& r = lock.fraction;
    {
        const SoundState::Locked s = app.sound.lock();
        s->output.beginCrossfade(s->generator);
        s->generator.lockToFraction(r.num, r.den, static_cast<std::uint64_t>(app.sampleRateSetting),
                                    GeneratorSource::DirectLock);
        rebuildScope(s->generator, app.scopeZoom);
    }
    app.numeratorText = r.num.toString();
    app.denominatorText = r.den.toString();
    app.frequencyText = r.toDecimalString(kFrequencyDecimals);
    // The lock stays exact; a tone past half the rate is said, since another one is heard.
    const std::string warning =
        aboveHalfRateWarning(r.num, r.den, static_cast<std::uint64_t>(app.sampleRateSetting));
    app.statusLog = !warning.empty() ? warning : r.zeroDivTrigger ? kDirectLockTriggerStatus : kDirectLockStatus;
}

void directLock(AppState& app) {
    endCapture(app);
    applyDirectLock(app, lockFormula(app.formula()));
}

}  // namespace veltrano
