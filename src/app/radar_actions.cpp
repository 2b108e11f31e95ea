// The radar lock: evaluate, expand to 220 decimals, run the radar, lock, fill the table.
#include "app/radar_actions.h"

#include <utility>

#include "app/lock_actions.h"
#include "formula/evaluate_formula.h"
#include "radar/scissor_radar.h"

namespace veltrano {

void radarLock(AppState& app) {
    app.input.stopRecording();

    std::string log;
    const BigFraction r = evaluateFormula(app.formula(), log);
    if (log.find("[ERRORE") != std::string::npos) {
        // As the direct lock: a faulty formula locks nothing, not even its 0/1 stand-in.
        app.statusLog = kFormulaErrorStatus;
        return;
    }
    const std::string target = r.toDecimalString(kRadarLockDigits);
    RadarResult result = runScissorRadar(target, app.radarCycles, kRadarLockStepDivisor, true);
    if (result.stoppedByWorkLimit) {
        // Nothing is locked: the generator, the texts and the table stay as they were.
        app.statusLog = kRadarTooMuchWorkMessage;
        return;
    }

    app.generator.lockToFraction(result.fraction.num, result.fraction.den,
                                 static_cast<std::uint64_t>(app.sampleRateSetting), 2);
    rebuildScope(app);
    app.numeratorText = std::move(result.numeratorText);
    app.denominatorText = std::move(result.denominatorText);
    app.frequencyText = std::move(result.ratioText);
    app.radarTable = std::move(result.steps);
    app.statusLog = "Aggancio Radar a Forbice completato (" + std::to_string(app.radarTable.size()) +
                    " passi registrati).";
}

}  // namespace veltrano
