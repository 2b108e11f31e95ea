// SPDX-License-Identifier: GPL-3.0-or-later
// The hand-over's steps in their order; the kinds differ only in their swap and in the texts
// their callers write afterwards.
#include "app/state/handover.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace veltrano {

void playInstead(AppState& app, const ContentSwap& swap) {
    endCapture(app);
    // Made here, swapped in under the lock; the old ring and content are freed after it.
    std::vector<float> ring(static_cast<std::size_t>(std::max(app.scopeZoom, 32)), 0.0f);
    ReplacedContent replaced = crossfadeInto(app.sound, [&](SoundShared& s) {
        ReplacedContent old = swap(s.generator);
        s.generator.scopeRing.swap(ring);
        s.generator.scopeIndex = 0;
        return old;
    });
    ++app.generatorReplacements;
    dropContentLines(app);
    app.jobs.measureTarget.reset();
    app.traceChannels.reset();
}

}  // namespace veltrano
