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

    AppState() { setFormula("432 * Phi / rad2"); }
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // Bounded write: at most kMaxFormulaLength characters and the terminator.
    void setFormula(const std::string& text);
    std::string formula() const { return std::string(formulaBuffer.data()); }
};

// "Zoom Asse" and every lock rebuild the ring to the zoom length, never below 32 samples.
void rebuildScope(AppState& app);

}  // namespace veltrano
