// SPDX-License-Identifier: GPL-3.0-or-later
// The direct lock's application: the generator through the hand-over, then the state panel.
#include "app/state/lock_actions.h"

#include "app/state/handover.h"

namespace veltrano {

std::string lockGenerator(AppState& app, const BigInt& num, const BigInt& den, GeneratorSource source,
                          std::string lockedStatus) {
    const auto rate = static_cast<std::uint64_t>(app.sampleRateSetting);
    playInstead(app, [&](GeneratorState& g) { return g.lockToFraction(num, den, rate, source); });
    const ToneMix mix = toneMix(app.sound.lock()->generator);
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

}  // namespace veltrano
