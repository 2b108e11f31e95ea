// The direct lock: evaluate, check the engine's log, lock the generator, fill the state panel.
#include "app/lock_actions.h"

#include <mutex>

#include "formula/evaluate_formula.h"

namespace veltrano {

void directLock(AppState& app) {
    {
        const std::lock_guard<std::mutex> lock(app.soundMutex);
        app.input.stopRecording();
    }
    app.radarTable.clear();

    std::string log;
    const BigFraction r = evaluateFormula(app.formula(), log);
    if (log.find("[ERRORE") != std::string::npos) {
        app.statusLog = kFormulaErrorStatus;
        return;
    }

    {
        const std::lock_guard<std::mutex> lock(app.soundMutex);
        app.output.beginCrossfade(app.generator);
        app.generator.lockToFraction(r.num, r.den, static_cast<std::uint64_t>(app.sampleRateSetting), 1);
        rebuildScope(app);
    }
    app.numeratorText = r.num.toString();
    app.denominatorText = r.den.toString();
    app.frequencyText = r.toDecimalString(80);
    app.statusLog = r.zeroDivTrigger ? kDirectLockTriggerStatus : kDirectLockStatus;
}

}  // namespace veltrano
