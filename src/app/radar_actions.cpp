// The radar lock: evaluate, expand to 220 decimals, run the radar, lock, fill the table.
#include "app/radar_actions.h"

#include <mutex>
#include <utility>

#include "formula/evaluate_formula.h"
#include "radar/scissor_radar.h"

namespace veltrano {

void radarLock(AppState& app) {
    {
        const std::lock_guard<std::mutex> lock(app.soundMutex);
        app.input.stopRecording();
    }

    std::string log;
    const BigFraction r = evaluateFormula(app.formula(), log);
    const std::string target = r.toDecimalString(kRadarLockDigits);
    RadarResult result = runScissorRadar(target, app.radarCycles, kRadarLockStepDivisor, true);

    {
        const std::lock_guard<std::mutex> lock(app.soundMutex);
        app.output.beginCrossfade(app.generator);
        app.generator.lockToFraction(result.fraction.num, result.fraction.den,
                                     static_cast<std::uint64_t>(app.sampleRateSetting), 2);
        rebuildScope(app);
    }
    app.numeratorText = std::move(result.numeratorText);
    app.denominatorText = std::move(result.denominatorText);
    app.frequencyText = std::move(result.ratioText);
    app.radarTable = std::move(result.steps);
    app.statusLog = "Aggancio Radar a Forbice completato (" + std::to_string(app.radarTable.size()) +
                    " passi registrati).";
}

}  // namespace veltrano
