// The direct lock: evaluate, check the engine's log, lock the generator, fill the state panel.
#include "app/lock_actions.h"

#include "formula/evaluate_formula.h"

namespace veltrano {

DirectLockResult evaluateDirectLock(const std::string& formula) {
    DirectLockResult result;
    std::string log;
    result.value = evaluateFormula(formula, log);
    result.formulaError = log.find("[ERRORE") != std::string::npos;
    return result;
}

void applyDirectLock(AppState& app, const DirectLockResult& result) {
    app.radarTable.clear();
    if (result.formulaError) {
        app.statusLog = kFormulaErrorStatus;
        return;
    }
    const BigFraction& r = result.value;
    app.generator.lockToFraction(r.num, r.den, static_cast<std::uint64_t>(app.sampleRateSetting), 1);
    rebuildScope(app);
    app.numeratorText = r.num.toString();
    app.denominatorText = r.den.toString();
    app.frequencyText = r.toDecimalString(80);
    app.statusLog = r.zeroDivTrigger ? kDirectLockTriggerStatus : kDirectLockStatus;
}

void directLock(AppState& app) {
    app.input.stopRecording();
    applyDirectLock(app, evaluateDirectLock(app.formula()));
}

}  // namespace veltrano
