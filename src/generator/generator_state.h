// SPDX-License-Identifier: GPL-3.0-or-later
// The one tone and trace generator, which is also the needle: an exact big-integer
// phase counter advanced by the frequency's numerator once per sample, so it never drifts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bigmath/big_fraction.h"
#include "bigmath/big_int.h"
#include "generator/aliasing.h"
#include "generator/chord.h"
#include "generator/sequence_player.h"
#include "generator/trace_buffer.h"
#include "generator/waveform.h"

namespace veltrano {

// The longest trace: one hour of capture at 48000 Hz (172 800 000 samples, about 690 MB of
// floats). A capture stops there and a .onto file holds no more.
inline constexpr std::uint64_t kMaxTraceSamples = 3600ULL * 48000;

struct SamplePair {
    double phase = 0.0;  // cycles in [0, 1) before the advance
    bool wrapped = false;
    std::uint64_t cyclesSoFar = 0;
    float left = 0.0f;
    float right = 0.0f;
};

// What the generator plays. Fraction and Trace are the values a .onto file stores; a
// sequence is never stored in one.
enum class GeneratorMode : std::int32_t { Idle = 0, Fraction = 1, Trace = 2, Sequence = 3 };

// What the generator's sound came from; the scope's label tells them apart.
enum class GeneratorSource : std::int32_t { None = 0, DirectLock = 1, RadarLock = 2, CapturedInput = 3 };

// "Clock / SR (Hz)": the panel and the command line hold the rate within these bounds.
inline constexpr std::int32_t kMinSampleRate = 1;
inline constexpr std::int32_t kMaxSampleRate = 384000;
inline constexpr std::int32_t kDefaultSampleRate = 48000;

// A binaural offset at or under this (Hz) leaves the right channel on the left's tone.
inline constexpr float kBinauralThresholdHz = 1e-4f;

// A locked fraction is shown as its value cut to this many decimals.
inline constexpr std::int32_t kFrequencyDecimals = 80;

// What a new content took the place of, handed back so that a caller holding the sound lock
// lets it go after unlocking.
struct ReplacedContent {
    TraceBuffer trace;
    SequencePlayer sequencePlayer;
};

struct GeneratorState {
    GeneratorMode mode = GeneratorMode::Idle;
    GeneratorSource source = GeneratorSource::None;
    BigInt numerator;
    BigInt denominator;
    BigInt phaseAccumulator;
    std::uint64_t sampleRate = kDefaultSampleRate;
    std::uint64_t cycleCount = 0;
    bool paused = false;
    float gainFundamental = 1.0f;
    float gainOctave = 0.0f;
    float gainFifth = 0.0f;
    float gainPhi = 0.0f;
    // "Forma d'onda": each partial plays the whole waveform at its ratio of the tone, each
    // harmonic below half the rate.
    Waveform waveform = Waveform::Sine;
    // "Accordo": voices at exact ratios of the tone, each with the partials and the waveform;
    // empty, the tone alone. Set through setChord, after phiRatio.
    const Chord& chord() const { return chord_; }
    void setChord(Chord voices);
    // The "Phi Aurea" partial runs at this ratio of the tone's cycles: the formula engine's
    // Phi, handed in by whoever sets the generator up, since the generator reads no formula.
    // Left at 0 the partial is silent.
    BigFraction phiRatio;
    float binauralDeltaHz = 0.0f;
    double binauralPhase = 0.0;
    TraceBuffer trace;
    std::uint64_t tracePosition = 0;
    std::vector<float> scopeRing = std::vector<float>(1200, 0.0f);
    std::uint64_t scopeIndex = 0;
    // Sequence mode: the player, and the raised-cosine fade of this many frames before its
    // `fine` (the window's fades; a render has its own).
    SequencePlayer sequencePlayer;
    std::uint64_t sequenceEndFade = 0;

    // Plays num/den Hz at `rate` from phase 0; the sequence player is let go (handed back),
    // the trace stays.
    ReplacedContent lockToFraction(const BigInt& num, const BigInt& den, std::uint64_t rate,
                                   GeneratorSource fromSource);
    // "Correggi clock": the output really runs at sampleRate x rateNum / rateDen samples per
    // second, so each sample steps the tone by f / that rate, exactly: the counter's modulus
    // takes rateNum and its step rateDen. 1/1 (the default) is the plain tone, bit for bit.
    // A tone already playing keeps its phase (to one count of the new modulus).
    void setClockCorrection(const BigInt& rateNum, const BigInt& rateDen);
    bool clockCorrected() const { return clockCorrected_; }
    void resetScope(std::uint64_t length);
    SamplePair nextSample();
    void seekSamples(std::int64_t delta);
    // Whether the right channel runs ahead of the left (a fraction's tone with an offset
    // above the threshold), and its one-sample step, as nextSample takes it.
    bool binauralActive() const;
    void advanceBinaural();
    // "STOP [ ]": paused at the origin (phase 0, first trace sample, no cycles counted);
    // the counter keeps its storage for the per-sample step.
    void stop();
    // Plays nothing until the next lock or trace; what was loaded stays.
    void setIdle() { mode = GeneratorMode::Idle; }
    double phaseFraction() const;
    // Plays `played` from its start at `rate` (paused as the generator was). The player it
    // replaces is handed back.
    ReplacedContent playSequence(std::shared_ptr<const Sequence> played, std::uint64_t rate,
                                 SequenceCrossfade crossfade);
    // The same with a player made beforehand (its making reads every line, the hand-over
    // does not), from wherever it stands.
    ReplacedContent playSequence(SequencePlayer player);
    // Plays `samples` from their start at `rate` (nothing changes for an empty trace) and
    // hands back the previous trace and sequence player.
    ReplacedContent loadTrace(TraceBuffer samples, std::uint64_t rate);

    // Writes one sample into the oscilloscope ring at scopeIndex and moves on, wrapping.
    void pushScope(float x) {
        if (scopeRing.empty()) return;
        if (scopeIndex >= scopeRing.size()) scopeIndex = 0;
        scopeRing[static_cast<std::size_t>(scopeIndex)] = x;
        if (++scopeIndex >= scopeRing.size()) scopeIndex = 0;
    }

    // denominator * sampleRate (times the clock correction's numerator), as set by the last
    // lockToFraction or setClockCorrection.
    const BigInt& phaseModulus() const { return phaseModulus_; }
    // What the counter gains per sample: the numerator (times the correction's denominator).
    const BigInt& phaseStep() const { return phaseStep_; }

private:
    // An exact counter of its own: counter / modulus cycles, advanced by step per sample.
    struct PartialCounter {
        BigInt counter;
        BigInt step;
        BigInt modulus;
        // As for the tone's counter: a step far outside the modulus wraps by one addition.
        bool wrapByOffset = false;
        BigInt wrapOffset;
        // Advanced with the tone since the last sample; otherwise set up again from the tone's
        // counter when the partial is next heard.
        bool live = false;
        // The highest harmonics under half the rate at this counter's rate and at twice it.
        std::uint64_t highest = 0;
        std::uint64_t octaveHighest = 0;
    };
    // A chord voice's counters and ratios (the fifth's and Phi's times the voice's).
    struct VoiceCounters {
        PartialCounter tone, fifth, phi;
        BigInt fifthNum, fifthDen, phiNum, phiDen;
        double ratio = 1.0;
    };
    // One voice's phases for this sample, as the mix takes them.
    struct VoicePhases {
        double tone = 0.0, fifth = 0.0, phi = 0.0;
        double ratio = 1.0;
        std::uint64_t toneHighest = 0, octaveHighest = 0, fifthHighest = 0, phiHighest = 0;
    };

    // Derived from numerator, denominator, sampleRate and the clock correction by
    // lockToFraction and setClockCorrection only.
    BigInt phaseModulus_;
    BigInt phaseStep_;
    BigInt clockRateNum_ = BigInt(1);
    BigInt clockRateDen_ = BigInt(1);
    bool clockCorrected_ = false;
    // Set by lockToFraction when the numerator is far outside the modulus (a frequency of
    // several times the sample rate, or a large negative one): every sample then wraps, and
    // (numerator - phaseModulus) rem phaseModulus, taken once here, replaces a long
    // division per sample with one addition and one correction.
    bool wrapByOffset_ = false;
    BigInt wrapOffset_;
    // The tone's and its octave's highest harmonics under half the rate, and the tone's
    // cycles per sample, derived with the counter's rate.
    std::uint64_t toneHighest_ = 0;
    std::uint64_t octaveHighest_ = 0;
    double toneCycles_ = 0.0;
    // "1.5x Quinta" runs at exactly 3/2 of the tone's cycles, "Phi Aurea" at the engine's
    // Phi times them. A partial with weight 0 is not stepped.
    PartialCounter fifth_;
    PartialCounter phi_;
    Chord chord_;
    std::vector<VoiceCounters> voices_;

    void reservePhaseStorage();
    void deriveCounterRate();
    double voiceMix(const VoicePhases& v, bool right) const;
    SamplePair chordSample();
    double partialPhase(PartialCounter& partial, float weight, const BigInt& ratioNumerator,
                        const BigInt& ratioDenominator);
};

}  // namespace veltrano
