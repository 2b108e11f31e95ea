// The radar lock: evaluate, expand to 220 decimals, run the radar, lock, fill the table.
#include "app/radar_actions.h"

#include <utility>

#include "radar/radar_lock.h"

namespace veltrano {

void radarLock(AppState& app) {
    app.input.stopRecording();

    RadarResult result = radarLockFormula(app.formula(), app.radarCycles);
    if (result.stoppedByWorkLimit) {
        // Nothing is locked: the generator, the texts and the table stay as they were.
        app.statusLog = kRadarTooMuchWorkMessage;
        return;
    }

    app.generator.lockToFraction(result.fraction.num, result.fraction.den,
                                 static_cast<std::uint64_t>(app.sampleRateSetting), GeneratorSource::RadarLock);
    rebuildScope(app);
    app.numeratorText = std::move(result.numeratorText);
    app.denominatorText = std::move(result.denominatorText);
    app.frequencyText = std::move(result.ratioText);
    app.radarTable = std::move(result.steps);
    app.statusLog = "Aggancio Radar a Forbice completato (" + std::to_string(app.radarTable.size()) +
                    " passi registrati).";
}

}  // namespace veltrano
