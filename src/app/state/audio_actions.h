// SPDX-License-Identifier: GPL-3.0-or-later
// The sound buttons of the action row, the needle transport's buttons and the capture
// step of the sound pump, as free functions on the tool's state (no GUI here).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/state/app_state.h"

namespace veltrano {

// Every action here takes the sound lock itself; none may be called with it held.

inline constexpr const char* kPlayWhileRecordingStatus =
    "Registrazione in corso: premi prima STOP REC & CATTURA, poi ATTIVA USCITA AUDIO.";

// "ATTIVA USCITA AUDIO": opens the output at the generator's rate while it holds a lock or
// trace. With nothing to play it locks the field's formula first (the output opens once the
// lock is applied, finishLock) or, while a recording runs, says to stop it first.
void startAudioOutput(AppState& app);
// "STOP AUDIO".
void stopAudioOutput(AppState& app);
// "[REC] INPUT REALE": starts a capture, then closes the output and idles the generator;
// when the input cannot open only the status line changes.
void startCapture(AppState& app);
// "STOP REC & CATTURA": ends the capture and has a job take it whole and estimate it; once
// applied (applyLoadedCapture) it plays as a trace. An empty capture says so and loads
// nothing; while a load runs the capture goes on. During a calibration it cancels the
// calibration instead.
void stopCaptureAndLoad(AppState& app);

// "STOP REC & CATTURA"'s second half, when its job has taken the capture whole and made its
// rough estimate (finishLoad): the trace plays, or, when it did not fit in memory, the
// capture goes back to the device to be taken later.
void applyLoadedCapture(AppState& app, LoadedFile& loaded);

// Hands a trace at `rate` to the generator through the hand-over (under the lock only the
// reference moves) and shows it as a capture: the trace's length and the rough estimate; the
// fine measurement starts as a job and writes its figure into the formula field. A stereo
// file's `channels` are measured apart. A NaN estimate: no sample is a number.
void loadSamplesAsTrace(AppState& app, TraceBuffer trace, std::uint64_t rate, double estimate,
                        std::shared_ptr<const TraceChannels> channels = {});

// Opens the output on the chosen device at `rate`: opened before the sound lock is taken,
// installed under it. False when it does not open.
bool openOutput(AppState& app, std::int32_t rate);
// The output device opened at `rate`, not yet installed; nothing when it does not open.
OwnedSound openPlayback(const AppState& app, std::int32_t rate);

// Drains the input once (the sound thread's capture branch, for callers without the
// thread), then reportCaptureEnd.
void drainCapture(AppState& app);
// Once per frame: when the capture ended by itself (length limit or memory), says so in
// the status line once.
void reportCaptureEnd(AppState& app);

// The needle transport.
void needleBack(AppState& app);     // "<< INDIETRO (-2s)"
void needlePlay(AppState& app);     // "PLAY >"
void needlePause(AppState& app);    // "PAUSA ||"
void needleStop(AppState& app);     // "STOP [ ]"
void needleForward(AppState& app);  // "AVANTI (+2s) >>"
void needleScrub(AppState& app, std::int32_t position);  // to a sample index
void needleScrubSeconds(AppState& app, double seconds);  // the scrub slider's value, shown and typed in seconds

// The space bar: starts the output when it is off (resuming a paused needle), otherwise
// pauses or resumes the needle.
void togglePlayback(AppState& app);

}  // namespace veltrano
