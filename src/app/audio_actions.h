// The sound buttons of the action row, the needle transport's buttons and the capture
// step of the sound pump, as free functions on the tool's state (no GUI here).
#pragma once

#include <cstdint>

#include "app/app_state.h"

namespace veltrano {

// Every action here takes soundMutex itself; none may be called with it held.

// "ATTIVA USCITA AUDIO": opens the output at the generator's rate while it holds a lock or
// trace, else at "Clock / SR (Hz)".
void startAudioOutput(AppState& app);
// "STOP AUDIO".
void stopAudioOutput(AppState& app);
// "[REC] INPUT REALE": closes the output, idles the generator, starts a capture.
void startCapture(AppState& app);
// "STOP REC & CATTURA": hands the capture to the generator as a trace and writes its
// estimated frequency into the formula field.
void stopCaptureAndLoad(AppState& app);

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
void needleScrub(AppState& app, std::int32_t position);  // the scrub slider's new value

}  // namespace veltrano
