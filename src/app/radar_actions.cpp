// The radar lock: evaluate, expand to 220 decimals, run the radar, lock, fill the table.
#include "app/radar_actions.h"

#include <utility>

#include "app/lock_actions.h"
#include "formula/evaluate_formula.h"

namespace veltrano {

RadarLockResult evaluateRadarLock(const std::string& formula, std::int32_t cycles) {
    RadarLockResult result;
    std::string log;
    const BigFraction r = evaluateFormula(formula, log);
    if (log.find("[ERRORE") != std::string::npos) {
        // As the direct lock: a faulty formula locks nothing, not even its 0/1 stand-in.
        result.formulaError = true;
        return result;
    }
    result.radar = runScissorRadar(r.toDecimalString(kRadarLockDigits), cycles, kRadarLockStepDivisor, true);
    return result;
}

void applyRadarLock(AppState& app, RadarLockResult result) {
    if (result.formulaError) {
        app.statusLog = kFormulaErrorStatus;
        return;
    }
    RadarResult& radar = result.radar;
    if (radar.stoppedByWorkLimit) {
        // Nothing is locked: the generator, the texts and the table stay as they were.
        app.statusLog = kRadarTooMuchWorkMessage;
        return;
    }
    app.generator.lockToFraction(radar.fraction.num, radar.fraction.den,
                                 static_cast<std::uint64_t>(app.sampleRateSetting), 2);
    rebuildScope(app);
    app.numeratorText = std::move(radar.numeratorText);
    app.denominatorText = std::move(radar.denominatorText);
    app.frequencyText = std::move(radar.ratioText);
    app.radarTable = std::move(radar.steps);
    app.statusLog = "Aggancio Radar a Forbice completato (" + std::to_string(app.radarTable.size()) +
                    " passi registrati).";
}

void radarLock(AppState& app) {
    app.input.stopRecording();
    applyRadarLock(app, evaluateRadarLock(app.formula(), app.radarCycles));
}

}  // namespace veltrano
