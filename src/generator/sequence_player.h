// SPDX-License-Identifier: GPL-3.0-or-later
// Plays a checked sequence at a sample rate. Every sample is a function of its frame number
// alone: the tone's phase is an exact fraction kept in big integers (inside a glide from f0
// to f1 over N frames, phi(n) = f0 n / R + (f1 - f0) n^2 / (2 N R) cycles on top of the phase
// the line started from), the noise is drawn from a seeded counter, so seeking anywhere gives
// the same samples as playing up to there, and chunks can be rendered on several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "bigmath/big_fraction.h"
#include "generator/sequence.h"

namespace veltrano {

// Lines that hold (no "->") hand over to the next with this crossfade of their levels, when
// asked for.
inline constexpr double kSequenceCrossfadeSeconds = 0.005;

enum class SequenceCrossfade { Off, On };

// The player's plan of each line, built once at construction; not for use elsewhere.
namespace sequence_player_detail {

// One exact phase of a line, as a fraction of a span of one or two cycles: the line's
// own advance (c1 n + c2 n^2) / modulus on top of `offset`, the phase the line started
// from (the earlier lines' exact advances, summed to 2^-128 of a span, read once to double).
// The words are binary, so the per-frame step is a short add-and-wrap. A plan keeps three
// numbers per counter; what the steps need beside them is made when the line is entered.
//
// A long counter (the phi partial's carries the engine's 535-digit Phi) is stepped exactly
// once per block of frames instead, and read in between from its exact step and the step's
// own step as doubles: off by less than 3e-14 cycle, never more, and the same on any seek.
struct PhasePlan {
    bool used = false;
    std::vector<std::uint64_t> modulusWords;
    std::vector<std::uint64_t> stepWords;  // c1 + c2: the step at n = 0
    std::vector<std::uint64_t> c2Words;    // in a glide only
    double inverseModulusLead = 1.0;  // of the modulus's two leading words
    double offset = 0.0;
    bool gliding = false;
    bool anchored = false;
    double accelValue = 0.0;  // 2 c2 / modulus, signed
    // A logarithmic glide: offset + scale expm1(rate n) spans at frame n, in closed form; the
    // counter's words are unused. steps[j] = expm1(rate j) for the frames of a block.
    bool logCurve = false;
    long double logScale = 0.0L;
    long double logRate = 0.0L;
    std::vector<double> logSteps;
};
struct LivePhase {
    std::vector<std::uint64_t> value, step;
    // Made from the plan on entering a line: the step's own step 2 c2 and, for anchored
    // counters, the exact jumps over a block of B frames: B step, B a, B^2 a, B (B - 1) / 2 a.
    std::vector<std::uint64_t> accel, stepBlock, accelBlock, accelBlockSquared, triangle;
    std::vector<std::uint64_t> scratch;
    // Anchored counters: the anchor's phase and step read as doubles.
    double anchor = 0.0, stepValue = 0.0;
    std::uint64_t sinceAnchor = 0;
    std::uint64_t frame = 0;  // a logarithmic glide's frame in its line
    std::uint64_t cell = ~std::uint64_t{0};  // ... and the stretch of frames its anchor is for
};
// Weights, volume and noise level: the levels that glide and crossfade.
struct Levels {
    double fundamental = 0, octave = 0, fifth = 0, phi = 0, volume = 0, noiseLevel = 0;
};
// The highest harmonic under half the rate of each partial of one channel's tone.
struct Harmonics {
    std::uint64_t tone = 0, octave = 0, fifth = 0, phi = 0;
};
// A line's waveform and what its series need: exact counts on a line that holds, and in a
// glide the channels' rates in cycles per sample at its two ends, counted from frame by frame.
struct ShapePlan {
    Waveform waveform = Waveform::Sine;
    Harmonics left, right;
    double leftFrom = 0, leftTo = 0, rightFrom = 0, rightTo = 0;
};
// A chord voice of a line: its phases (over two cycles, and its phi partial's) on each channel,
// its weight and its ratio to the tone.
struct VoicePlan {
    PhasePlan left, phiLeft, right, phiRight;
    double weight = 1.0;
    double ratio = 1.0;
    Harmonics harmonicsLeft, harmonicsRight;
};
struct VoiceLive {
    LivePhase left, phiLeft, right, phiRight;
};
struct LinePlan {
    std::size_t line = 0;  // index into sequence()->lines
    std::uint64_t start = 0, frames = 0;
    bool glide = false;    // a glide with a line to go to
    bool logCurve = false;  // ... whose frequency moves logarithmically
    bool levelsGlide = false;  // ... in which some level moves too
    double inverseFrames = 0.0;
    Levels from, to;       // to == from on a holding line
    Levels fadeFrom;       // the holding line handed over from, for fadeFrames frames
    std::uint64_t fadeFrames = 0;
    double inverseFade = 0.0;
    NoiseColour colour = NoiseColour::White;
    std::uint64_t pulseFrames = 0;  // the pulse's gain applies to these first frames, then full
    bool noise = false;        // some noise level is heard in the line
    bool rightFollowsLeft = true;  // no binaural offset in this line, nor left from before
    PhasePlan toneLeft, phiLeft, toneRight, phiRight, pulse;
    ShapePlan shape;
    std::vector<VoicePlan> voices;  // a chord: the voices sound instead of the tone
    double inverseVoiceWeight = 0.0;
};

}  // namespace sequence_player_detail

// Frames at `rate` before `seconds` (exact): floor(seconds x rate), 0 for no time or less,
// UINT64_MAX beyond. Line boundaries and the total length are these, so every player and
// every render agree on them.
std::uint64_t sequenceFrame(const BigFraction& seconds, std::uint64_t rate);

struct SequencePlayer {
    SequencePlayer() = default;
    SequencePlayer(std::shared_ptr<const Sequence> sequence, std::uint64_t rate, SequenceCrossfade crossfade);

    const Sequence* sequence() const { return sequence_.get(); }
    const std::shared_ptr<const Sequence>& shared() const { return sequence_; }
    std::uint64_t rate() const { return rate_; }
    // The frames the whole sequence lasts: sequenceFrame(end, rate).
    std::uint64_t totalFrames() const { return total_; }
    std::uint64_t position() const { return position_; }
    bool finished() const { return position_ >= total_; }

    // Goes to `frame` (clamped to the end): the next samples are those that playing from
    // the start would give there.
    void seek(std::uint64_t frame);
    // The frame at the current position, then one frame on; silence (and no step) at the end.
    void next(float& left, float& right);

    // `frames` frames into interleaved left/right floats: the same as that many next() calls.
    void render(float* interleaved, std::size_t frames);

    // The line sounding at `frame` (index into sequence()->lines); lines.size() before the
    // first line starts, and from the end on.
    std::size_t lineAt(std::uint64_t frame) const;
    // The left channel's instantaneous frequency at `frame`, exact: inside a glide
    // f0 + (f1 - f0) n / N.
    BigFraction frequencyAt(std::uint64_t frame) const;

private:
    std::shared_ptr<const Sequence> sequence_;
    std::uint64_t rate_ = 0;
    std::uint64_t total_ = 0;
    std::uint64_t position_ = 0;
    SequenceCrossfade crossfade_ = SequenceCrossfade::Off;
    // The player's own state (counters, caches) goes below; it is private to it.

    using PhasePlan = sequence_player_detail::PhasePlan;
    using LivePhase = sequence_player_detail::LivePhase;
    using LinePlan = sequence_player_detail::LinePlan;
    // Made once and never changed: copies of a player (a render's workers, the window's
    // fades) share them, so a copy costs the same for ten lines as for ten thousand.
    std::shared_ptr<const std::vector<LinePlan>> plans_;
    const std::vector<LinePlan>& plans() const {
        static const std::vector<LinePlan> none;
        return plans_ ? *plans_ : none;
    }
    // Where the counters stand: position_, or the end of the frames next() has made ahead.
    std::uint64_t cursor_ = 0;
    std::size_t current_ = 0;  // into plans_ at the cursor; plans_.size() when nothing sounds
    std::uint64_t n_ = 0;      // frames since the current line started
    LivePhase toneLeft_, phiLeft_, toneRight_, phiRight_, pulse_;
    std::vector<sequence_player_detail::VoiceLive> voices_;  // as many as the largest chord
    // The voices' phases of one block: four rows of kBlock per voice.
    std::vector<double> voiceBlock_;
    // Counter-based noise: the rows' current segments, a pure cache of the frame number.
    static constexpr int kNoiseRows = 12;
    static constexpr std::uint64_t kNoSegment = ~std::uint64_t{0};  // nothing cached
    std::uint64_t rowSegment_[kNoiseRows] = {};
    double rowStart_[kNoiseRows] = {};
    double rowSlope_[kNoiseRows] = {};
    double rowEnd_[kNoiseRows] = {};  // the unweighted value at the segment's far end
    std::uint64_t rowSeed_[kNoiseRows] = {};
    NoiseColour rowColour_ = NoiseColour::White;

    // Phases of one block of frames, read from the counters before the samples are made.
    static constexpr std::size_t kBlock = 256;
    double blockHalfLeft_[kBlock] = {};
    double blockPhiLeft_[kBlock] = {};
    double blockHalfRight_[kBlock] = {};
    double blockPhiRight_[kBlock] = {};
    double blockPulse_[kBlock] = {};
    double blockNoise_[kBlock] = {};
    // Frames next() has made ahead: lookaheadCount_ of them from lookaheadFrom_.
    float lookahead_[2 * kBlock] = {};
    std::uint64_t lookaheadFrom_ = 0;
    std::size_t lookaheadCount_ = 0;

    void buildPlans();
    void produce(float* interleaved, std::size_t frames);
    void renderBlock(const LinePlan& p, float* out, std::size_t count);
    void fillVoicePhases(const LinePlan& p, std::size_t count);
    void enterLine(std::size_t index, std::uint64_t n);
    void fillNoise(std::uint64_t frame, NoiseColour colour, double* out, std::size_t count);
    std::size_t planAt(std::uint64_t frame) const;
};

}  // namespace veltrano
