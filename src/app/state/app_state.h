// SPDX-License-Identifier: GPL-3.0-or-later
// The one state record of the tool: the panel's settings and texts, the convergence rows,
// the sound state and the background jobs. Every button acts on it through a free
// function, so tests drive the whole tool without a window.
//
// The generator and the devices live in `sound` and are reached only through
// sound.lock(); long work runs as a job (app/jobs/job.h) whose result is applied by
// frameTick at the top of a frame.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/jobs/job.h"
#include "app/state/live_views.h"
#include "app/state/scale_state.h"
#include "audio/sound_pump.h"
#include "audio/sound_state.h"
#include "audiofile/audio_import.h"
#include "audiofile/audio_render.h"
#include "formula/evaluate_formula.h"
#include "formula/formula_lock.h"
#include "generator/generator_state.h"
#include "measure/clock_calibration.h"
#include "measure/fine_frequency.h"
#include "measure/notes.h"
#include "persist/onto_file.h"
#include "persist/sequence_text.h"
#include "persist/settings.h"
#include "radar/radar_lock.h"

namespace veltrano {

// Bounds the panel holds its integer settings within, right after their widgets.
inline constexpr std::int32_t kMinScopeZoom = 150;
inline constexpr std::int32_t kMaxScopeZoom = 3000;

// "File recenti" keeps this many paths.
inline constexpr std::size_t kMaxRecentFiles = 10;

inline constexpr const char* kStartupStatus =
    "Pronto. Inserisci una formula simbolica (es. 432 * Phi / rad2) o un valore target.";

enum class LockKind { Direct, Radar };

// A lock's evaluation, worked out away from the frame.
struct LockOutcome {
    LockKind kind = LockKind::Direct;
    FormulaLock direct;
    RadarLock radar;
};

// A file read and decoded away from the frame (or a capture taken whole), ready to become
// the generator's content.
struct LoadedFile {
    enum class Kind { Onto, Audio, Sequence, Capture };
    Kind kind = Kind::Onto;
    std::string path;
    std::optional<OntoContent> onto;  // Onto: nothing when the file is not a valid .onto
    OntoPanelTexts ontoTexts;         // Onto: the state panel's texts, made in the job
    ImportedAudio audio;              // Audio: the samples are moved into `trace`
    TraceBuffer trace;                // Audio and Capture
    double estimate = 0.0;  // the rough estimate of an audio file or a capture
    std::uint64_t rate = 0;  // Capture
    // Capture: what was recorded when it did not fit in memory as one trace, kept for the
    // device to hold again.
    CaptureBuffer capture;
    SequenceCheck checkedSequence;  // Sequence: the checked sequence, or what is wrong with it
    SequencePlayer player;   // Sequence: made for it in the job, at the start of its lines
    std::string aliasing;    // Sequence: what its lines make above half the rate, for the status
};

// What the playing line of a sequence sets, where the panel's sliders show it.
struct SequenceLevelsShown {
    float fundamental = 0.0f, octave = 0.0f, fifth = 0.0f, phi = 0.0f, volume = 0.0f;
    float binauralHz = 0.0f;
    NoiseColour noise = NoiseColour::White;
    float noiseLevel = 0.0f;
};

// The loaded sequence while it is what the generator plays, as the state panel shows it.
struct SequenceShown {
    std::shared_ptr<const Sequence> sequence;
    std::string path;
    // The same sequence at the same rate, never played: the panel's exact readings.
    SequencePlayer reader;
    std::uint64_t shownFrame = ~std::uint64_t{0};  // the frame the texts below were made for
    std::string text;  // "Sequenza: ...", the line under the state panel's frequency
    // The exact frequency's texts, made again only inside a glide or on a new line: a held
    // line's fraction is the same at every frame.
    std::size_t frequencyLine = ~std::size_t{0};
    std::string frequency, numerator, denominator;
    float progress = 0.0f;
    SequenceLevelsShown values;  // the playing line's values, for the read-only sliders
};

// The channels of a stereo file apart, kept beside the mix that plays until its fine
// measurement has picked the strongest: opposite channels mix to silence.
struct TraceChannels {
    TraceBuffer mix;
    std::vector<float> left;
    std::vector<float> right;
};

// A fine measurement and the channel it comes from.
struct ChannelEstimate {
    FineEstimate fine;
    const char* channel = nullptr;  // "sinistro" or "destro"; nothing for the mix
};

// One live reading of the input ("Ascolto").
struct ListenReading {
    std::string text;
    std::optional<double> cents;  // from the nearest note, for the needle
    std::string note;             // the nearest note's name, "La4"; empty without a tone
    std::string centsText;        // "+1.2": the cents to at most one decimal their figure carries
    FineEstimate fine;            // the figure itself, for the reading against a scale
    std::vector<float> window;    // the samples measured, handed back for the next copy
};

// One point of the tuner's strip: a reading's cents and when it was applied.
struct ListenPoint {
    std::chrono::steady_clock::time_point at;
    double cents = 0.0;
};

// A trace that just replaced the sound hands its fine figure to the formula field, if the
// field still holds `formula` when the measurement is ready (nothing typed is lost); a
// capture or an audio file also has the status line say when there is no tone.
struct MeasurementTarget {
    std::string formula;
    bool sayNoTone = true;
};

// Background work in flight, with what the frame needs to apply each result.
struct AppJobs {
    Job<LockOutcome> lock;
    std::uint64_t lockReplacementsAtStart = 0;  // AppState::generatorReplacements at the press
    // "ATTIVA USCITA AUDIO" with nothing locked started this lock: the output opens once it
    // has locked.
    bool playAfterLock = false;
    // Test-only: how long a lock's worker waits before evaluating, so a test can watch it.
    std::chrono::milliseconds lockTestDelay{0};

    Job<RenderResult> audioExport;
    std::string audioExportPath;  // the file the export writes, for "File recenti"

    // The fine measurement of `measuredTrace`; applied only while that trace still plays.
    Job<ChannelEstimate> measure;
    TraceBuffer measuredTrace;
    // The field the playing trace's figure goes to (startMeasurement's parameter), kept
    // while an earlier trace's measurement finishes first.
    std::optional<MeasurementTarget> measureTarget;

    Job<ListenReading> listen;
    std::chrono::steady_clock::time_point listenStarted{};
    std::vector<float> listenBuffer;  // the room the next window is copied into

    Job<LoadedFile> load;

    // "CALIBRA SCHEDA"'s measurement of what it recorded.
    struct CalibrationFigures {
        ClockFigure ratio;   // input against output
        ClockFigure output;  // output against the system clock
    };
    Job<CalibrationFigures> calibrate;
};

// A calibration's recording in progress, and what it needs when it ends.
struct CalibrationRun {
    bool recording = false;
    std::chrono::steady_clock::time_point ends{};
    double lockedHz = 0.0;
    std::uint64_t rate = 0;
    double seconds = 0.0;             // measured, after the skip
    bool openedOutput = false;        // closed again at the end
    std::string outputDevice;         // the devices it calibrates
    std::string inputDevice;
};

struct AppState {
    std::array<char, kMaxFormulaLength + 1> formulaBuffer{};
    std::int32_t sampleRateSetting = kDefaultSampleRate;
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
    std::string fineWarningText;    // the measurement's warning, shown under the estimate
    // The rough DFT bin of a capture or an audio file, a small line marked as rough, shown
    // only until the fine figure takes the frequency line.
    std::string roughEstimateText;
    // A stereo file's channels until its measurement is applied.
    std::shared_ptr<const TraceChannels> traceChannels;
    bool exportLoop = false;        // "Ciclo esatto"
    float exportSeconds = 10.0f;    // the length of an export that is not a loop
    std::vector<RadarStep> radarTable;
    // "La4 (Hz)": the formula of the pitch that notes and cents are named against, and its
    // value once evaluated.
    std::string referenceFormula = "440";
    double referenceHz = kDefaultReferencePitch;
    std::string referenceFormulaInForce = "440";  // the formula referenceHz came from
    // "Finestra (s)": the newest seconds of input a live reading measures, and the reading.
    float listenSeconds = 1.0f;
    std::string listenText;  // empty when neither recording nor listening
    std::optional<double> listenCents;
    std::string listenNote;       // the tuner's large note name and cents (ListenReading)
    std::string listenCentsText;
    // The last reading with a tone stays, dimmed, through a short gap (a pluck's onset).
    bool listenHeld = false;
    std::chrono::steady_clock::time_point listenHeardAt{};
    std::vector<ListenPoint> listenHistory;  // the last kListenHistory of readings, oldest first
    FineEstimate listenFine;  // the reading's figure; not measured when there is none
    // The chosen sound devices by name; empty is the system default ("Predefinito di sistema").
    std::string outputDeviceName;
    std::string inputDeviceName;
    // What the system listed when a device combo last opened: listing can be slow, so it is
    // not redone every frame.
    std::vector<std::string> outputDeviceList;
    std::vector<std::string> inputDeviceList;
    // "File recenti": the files last opened or saved, newest first, at most kMaxRecentFiles.
    std::vector<std::string> recentFiles;
    // Where the .onto and the audio choosers open: the folder of the file last chosen in each.
    std::string ontoFolder;
    std::string audioFolder;
    // What rememberFile added since the window last handed it to the desktop's own recent list.
    std::vector<std::string> recentFilesForDesktop;
    std::optional<SequenceShown> shownSequence;
    // "Annulla ripristino": the values "Ripristina predefiniti" replaced, and the restored
    // values as written, so the offer goes once anything is changed after the restore.
    struct DefaultsUndo {
        Settings before;
        std::string restored;
    };
    std::optional<DefaultsUndo> defaultsUndo;
    std::string sequenceFolder;
    // The "Scala" view: the tuning shown, where its chooser opens, the file kept in the settings.
    std::optional<ScaleShown> shownScale;
    std::string scaleFolder;
    std::string scaleChoice;        // the shown scale's file, or the built-in's name
    std::string keyboardMapChoice;  // its .kbm file, when one is applied
    // Counts the hand-overs that give the generator something else to play (playInstead)
    // and the start of a capture; a lock evaluated meanwhile is then out of date and is dropped.
    std::uint64_t generatorReplacements = 0;
    // "Durata calibrazione (s)", "Correggi clock", the last run's outcome and the figures kept
    // per device (calibration_actions.h).
    std::int32_t calibrationSeconds = kDefaultCalibrationSeconds;
    bool clockCorrection = false;
    CalibrationRun calibration;
    std::string calibrationText;
    std::vector<CardClockRecord> cardClocks;
    // What reportCaptureEnd last said in the status line, so it says it once.
    CaptureEnd reportedCaptureEnd = CaptureEnd::None;
    // The area below the panel: "Oscilloscopio", "Strobo" or "Spettro", and the spectrum's
    // "Zoom ±50 cent".
    ScopeView scopeView = ScopeView::Oscilloscope;
    bool spectrumZoom = false;
    SoundState sound;
    // After the sound state, so that the jobs are cancelled and joined first.
    AppJobs jobs;
    LiveViews views;

    AppState() {
        setFormula("432 * Phi / rad2");
        // The engine's Phi, computed here once rather than on the sound thread the first
        // time "Phi Aurea" is raised.
        sound.lock()->generator.phiRatio = enginePhi();
    }
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // Bounded write: at most kMaxFormulaLength characters and the terminator.
    void setFormula(const std::string& text);
    std::string formula() const { return std::string(formulaBuffer.data()); }
};

// "Zoom Asse" and every lock rebuild the ring to the zoom length, never below 32 samples.
void rebuildScope(GeneratorState& generator, std::int32_t scopeZoom);

// Ends a running capture, keeping what it recorded; cancels a calibration's recording.
void endCapture(AppState& app);

// Drops every panel line that belongs to what the generator played or to the devices it
// played on: the state panel's figures, the fine and rough estimates, the calibration's last
// outcome, the radar table, the sequence's lines and the views' readings. Whatever replaces the content, starts a
// recording or changes a device calls it; the caller then writes the new state's lines.
void dropContentLines(AppState& app);

// The per-frame tick, before anything is drawn: every finished job's result takes effect,
// the live reading and the calibration move on, the sequence's texts follow it.
void frameTick(AppState& app);

// Waits for every running job and applies its result, until none is left (tests, and
// callers without a frame).
void settleJobs(AppState& app);

// Whether a job that reads or replaces the generator's content is running.
bool jobsBusy(const AppState& app);

// Whether the window must keep drawing at full pace: something plays, records, listens,
// moves on the oscilloscope by itself, or a job is at work. Otherwise nothing on screen
// changes until the user acts, and the window can wait for input.
bool windowAnimates(AppState& app);

}  // namespace veltrano
