// SPDX-License-Identifier: GPL-3.0-or-later
// "Play this instead": the one hand-over by which a lock, an .onto file, an audio file, a
// capture or a sequence becomes what the generator plays.
#pragma once

#include <functional>

#include "app/state/app_state.h"

namespace veltrano {

// Puts the new content into the generator with the sound lock held, and hands back what it
// replaced. Everything it needs is made beforehand: under the lock it only moves.
using ContentSwap = std::function<ReplacedContent(GeneratorState&)>;

// Ends a running capture, starts the crossfade from what plays now, runs `swap` under the
// sound lock (the scope ring rebuilt to the zoom) and lets what it replaced go after
// unlocking. Then counts the replacement, so that a lock evaluated meanwhile is dropped,
// and drops what belonged to the old content: its panel lines (dropContentLines), the field
// waiting for its fine figure, a stereo file's channels, the sequence the panel followed. Whatever `swap` throws
// leaves all of that as it was.
void playInstead(AppState& app, const ContentSwap& swap);

}  // namespace veltrano
