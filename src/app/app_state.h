// The one state record of the tool: the panel's settings and texts, the convergence
// rows, the generator and the two sound devices. Every button acts on it through a
// free function, so tests drive the whole tool without a window.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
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

struct AudioExportJob;  // an audio export running away from the frame (audio_file_actions.cpp)

struct AppState {
    std::array<char, 4096> formulaBuffer{};
    std::int32_t sampleRateSetting = 48000;
    std::int32_t visualSpeed = 32;
    std::int32_t scopeZoom = 1200;
    std::int32_t radarCycles = 80;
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
