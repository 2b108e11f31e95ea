// SPDX-License-Identifier: GPL-3.0-or-later
// The radar lock: evaluate, expand to 220 decimals, run the radar, lock, fill the table.
#include "app/radar_actions.h"

#include <mutex>
#include <utility>

#include "app/lock_actions.h"

namespace veltrano {

void applyRadarLock(AppState& app, RadarLock result) {
    if (result.refused) {
        app.statusLog = kFormulaErrorStatus;
        return;
    }
    RadarResult& radar = result.radar;
    if (radar.stoppedByWorkLimit) {
        // Nothing is locked: the generator, the texts and the table stay as they were.
        app.statusLog = kRadarTooMuchWorkMessage;
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(app.soundMutex);
        app.output.beginCrossfade(app.generator);
        app.generator.lockToFraction(radar.fraction.num, radar.fraction.den,
                                     static_cast<std::uint64_t>(app.sampleRateSetting), GeneratorSource::RadarLock);
        rebuildScope(app);
    }
    app.numeratorText = std::move(radar.numeratorText);
    app.denominatorText = std::move(radar.denominatorText);
    app.frequencyText = std::move(radar.ratioText);
    app.radarTable = std::move(radar.steps);
    app.statusLog = "Aggancio Radar a Forbice completato (" + std::to_string(app.radarTable.size()) +
                    " passi registrati).";
}

void radarLock(AppState& app) {
    endCapture(app);
    applyRadarLock(app, radarLockCheckedFormula(app.formula(), app.radarCycles));
}

}  // namespace veltrano
