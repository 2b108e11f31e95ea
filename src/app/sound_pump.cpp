// One branch per frame, chosen by the devices' flags as they stand after the panel acted.
#include "app/sound_pump.h"

#include <algorithm>

#include "app/audio_actions.h"

namespace veltrano {

void runSoundPump(AppState& app) {
    GeneratorState& g = app.generator;
    const bool producing = g.mode != GeneratorMode::Idle && !g.paused;
    if (app.input.recording) {
        drainCapture(app);
    } else if (app.output.active) {
        if (app.output.handle != nullptr && producing) app.output.refillBuffers(g);
    } else if (producing) {
        // The panel holds the speed within 1..150; a speed set elsewhere still never runs away.
        const int steps = std::clamp(app.visualSpeed, 0, kMaxVisualSpeed);
        for (int i = 0; i < steps; ++i) g.nextSample();
    }
}

}  // namespace veltrano
