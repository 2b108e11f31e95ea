// SPDX-License-Identifier: GPL-3.0-or-later
// The radar lock's application: lock, fill the table.
#include "app/state/radar_actions.h"

#include <utility>

#include "app/state/lock_actions.h"

namespace veltrano {

void applyRadarLock(AppState& app, RadarLock result) {
    if (result.refused) {
        app.statusLog = result.refusal;
        return;
    }
    RadarResult& radar = result.radar;
    if (radar.stoppedByWorkLimit) {
        // Nothing is locked: the generator, the texts and the table stay as they were.
        app.statusLog = kRadarTooMuchWorkMessage;
        return;
    }
    app.statusLog = lockGenerator(app, radar.fraction.num, radar.fraction.den, GeneratorSource::RadarLock,
                                  "Aggancio Radar a Forbice completato (" + std::to_string(radar.steps.size()) +
                                      " passi registrati).");
    app.numeratorText = std::move(radar.numeratorText);
    app.denominatorText = std::move(radar.denominatorText);
    app.frequencyText = std::move(radar.ratioText);
    app.radarTable = std::move(radar.steps);
}

}  // namespace veltrano
