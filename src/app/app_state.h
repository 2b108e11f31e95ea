// SPDX-License-Identifier: GPL-3.0-or-later
// The one state record of the tool: the panel's settings and texts, the convergence
// rows, the generator and the two sound devices. Every button acts on it through a
// free function, so tests drive the whole tool without a window.
//
// Locking: the sound thread (runSoundPump) changes the generator, the two devices and
// visualSpeed's stepping only while holding soundMutex. The frame thread takes soundMutex
// for every write to those, and for every read of what the sound thread writes (the
// generator's counter, needle, cycles and ring; the devices' buffers). It may read without
// the lock what only it writes (the generator's mode, paused, rate, trace and gains; the
// devices' active, recording, volume and fades). The lock is never held while drawing,
// evaluating a formula or touching a file.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_input.h"
#include "audio/audio_output.h"
#include "audio/sound_thread.h"
#include "generator/generator_state.h"
#include "formula/formula_lock.h"
#include "radar/radar_lock.h"

namespace veltrano {

// Bounds the panel holds its integer settings within, right after their widgets.
inline constexpr std::int32_t kMinVisualSpeed = 1;
inline constexpr std::int32_t kMaxVisualSpeed = 150;
inline constexpr std::int32_t kMinScopeZoom = 150;
inline constexpr std::int32_t kMaxScopeZoom = 3000;

inline constexpr const char* kStartupStatus =
    "Pronto. Inserisci una formula simbolica (es. 432 * Phi / rad2) o un valore target.";

struct LockSlot;  // lock_job.h

// The thread evaluating a lock and what it shares with it; set while a lock is evaluated
// or waits to be applied. Joined at the latest when the state goes away.
struct LockWorker {
    std::thread thread;
    std::shared_ptr<LockSlot> slot;
    // Test-only: how long the worker waits before evaluating, so a test can watch a long lock.
    std::chrono::milliseconds testDelay{0};

    LockWorker() = default;
    LockWorker(const LockWorker&) = delete;
    LockWorker& operator=(const LockWorker&) = delete;
    ~LockWorker() {
        if (thread.joinable()) thread.join();
    }
};

struct AudioExportJob;  // an audio export running away from the frame (audio_file_actions.cpp)

struct AppState {
    std::array<char, kMaxFormulaLength + 1> formulaBuffer{};
    std::int32_t sampleRateSetting = kDefaultSampleRate;
    std::int32_t visualSpeed = 32;
    std::int32_t scopeZoom = 1200;
    std::int32_t radarCycles = kDefaultRadarCycles;
    bool showRadarTable = false;
    float uiScale = 1.0f;  // the screen's interface scale: the panel's fixed sizes are multiplied by it
    std::string numeratorText;
    std::string denominatorText;
    std::string frequencyText;
    std::string statusLog = kStartupStatus;
    std::string fineEstimateText;  // "Stima fine: ..." of the trace; empty when there is none
    std::string fineFrequencyText;  // its decimal text for "USA STIMA FINE"; empty when not measured
    bool exportLoop = false;        // "Ciclo esatto"
    float exportSeconds = 10.0f;    // the length of an export that is not a loop
    std::shared_ptr<AudioExportJob> audioExport;
    std::vector<RadarStep> radarTable;
    GeneratorState generator;
    AudioOutputDevice output;
    AudioInputDevice input;
    LockWorker lockWorker;
    // Counts the actions that give the generator something else to play (a load, a capture);
    // a lock evaluated meanwhile is then out of date and is dropped.
    std::uint64_t generatorReplacements = 0;
    // What drainCapture last said in the status line, so it says it once.
    CaptureEnd reportedCaptureEnd = CaptureEnd::None;
    std::mutex soundMutex;
    // Silent stepping's share of a step not yet taken (sound thread only).
    std::chrono::nanoseconds silentCarry{0};
    // Last, so that it stops and joins before the devices above close.
    SoundThread soundThread;

    AppState() { setFormula("432 * Phi / rad2"); }
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // Bounded write: at most kMaxFormulaLength characters and the terminator.
    void setFormula(const std::string& text);
    std::string formula() const { return std::string(formulaBuffer.data()); }
};

// "Zoom Asse" and every lock rebuild the ring to the zoom length, never below 32 samples.
// The caller holds soundMutex.
void rebuildScope(AppState& app);

// Ends a running capture, keeping what it recorded; takes soundMutex (not to be held).
void endCapture(AppState& app);

// Writes one setting the sound thread reads, under soundMutex.
template <typename T>
void setShared(AppState& app, T& field, T value) {
    const std::lock_guard<std::mutex> lock(app.soundMutex);
    field = value;
}

}  // namespace veltrano
