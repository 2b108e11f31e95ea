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
#include <mutex>
#include <string>
#include <vector>

#include "audio/audio_input.h"
#include "audio/audio_output.h"
#include "audio/sound_thread.h"
#include "generator/generator_state.h"
#include "radar/scissor_radar.h"

namespace veltrano {

// Bounds the panel holds its integer settings within, right after their widgets.
inline constexpr std::int32_t kMinRadarCycles = 10;
inline constexpr std::int32_t kMaxRadarCycles = 500;
inline constexpr std::int32_t kMinSampleRate = 1;
inline constexpr std::int32_t kMaxSampleRate = 384000;
inline constexpr std::int32_t kMinVisualSpeed = 1;
inline constexpr std::int32_t kMaxVisualSpeed = 150;
inline constexpr std::int32_t kMinScopeZoom = 150;
inline constexpr std::int32_t kMaxScopeZoom = 3000;

inline constexpr const char* kStartupStatus =
    "Pronto. Inserisci una formula simbolica (es. 432 * Phi / rad2) o un valore target.";

struct AppState {
    std::array<char, 4096> formulaBuffer{};
    std::int32_t sampleRateSetting = 48000;
    std::int32_t visualSpeed = 32;
    std::int32_t scopeZoom = 1200;
    std::int32_t radarCycles = 80;
    bool showRadarTable = false;
    std::string numeratorText;
    std::string denominatorText;
    std::string frequencyText;
    std::string statusLog = kStartupStatus;
    std::vector<RadarStep> radarTable;
    GeneratorState generator;
    AudioOutputDevice output;
    AudioInputDevice input;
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

    // Bounded write: at most 4095 characters and the terminator.
    void setFormula(const std::string& text);
    std::string formula() const { return std::string(formulaBuffer.data()); }
};

// "Zoom Asse" and every lock rebuild the ring to the zoom length, never below 32 samples.
// The caller holds soundMutex.
void rebuildScope(AppState& app);

// Writes one setting the sound thread reads, under soundMutex.
template <typename T>
void setShared(AppState& app, T& field, T value) {
    const std::lock_guard<std::mutex> lock(app.soundMutex);
    field = value;
}

}  // namespace veltrano
