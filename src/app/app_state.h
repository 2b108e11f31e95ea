// The one state record of the tool: the panel's settings and texts, the convergence
// rows, the generator and the two sound devices. Every button acts on it through a
// free function, so tests drive the whole tool without a window.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_input.h"
#include "audio/audio_output.h"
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
    LockWorker lockWorker;

    AppState() { setFormula("432 * Phi / rad2"); }
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // Bounded write: at most 4095 characters and the terminator.
    void setFormula(const std::string& text);
    std::string formula() const { return std::string(formulaBuffer.data()); }
};

// "Zoom Asse" and every lock rebuild the ring to the zoom length, never below 32 samples.
void rebuildScope(AppState& app);

}  // namespace veltrano
