// SPDX-License-Identifier: GPL-3.0-or-later
// The direct lock: the formula's lock step, then the generator and the state panel.
#include "app/state/lock_actions.h"


namespace veltrano {

std::string lockGenerator(AppState& app, const BigInt& num, const BigInt& den, GeneratorSource source,
                          std::string lockedStatus) {
    const auto rate = static_cast<std::uint64_t>(app.sampleRateSetting);
    ToneMix mix;
    {
        const SoundState::Locked s = app.sound.lock();
        s->output.beginCrossfade(s->generator);
        s->generator.lockToFraction(num, den, rate, source);
        rebuildScope(s->generator, app.scopeZoom);
        mix = toneMix(s->generator);
    }
    // The lock stays exact; a tone or a partial past half the rate is said, since another
    // one is heard.
    std::string warning = aliasingSummary(aliasingWarnings(soundingTone(num, den, mix), rate));
    return warning.empty() ? lockedStatus : warning;
}

void applyDirectLock(AppState& app, const FormulaLock& lock) {
    app.radarTable.clear();
    if (lock.refused) {
        app.statusLog = lock.refusal;
        return;
    }
    const BigFraction& r = lock.fraction;
    app.statusLog = lockGenerator(app, r.num, r.den, GeneratorSource::DirectLock,
                                  r.zeroDivTrigger ? kDirectLockTriggerStatus : kDirectLockStatus);
    app.numeratorText = r.num.toString();
    app.denominatorText = r.den.toString();
    app.frequencyText = r.toDecimalString(kFrequencyDecimals);
}

void directLock(AppState& app) {
    endCapture(app);
    applyDirectLock(app, lockFormula(app.formula()));
}

}  // namespace veltrano
