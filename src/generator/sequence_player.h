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

#include "bigmath/big_fraction.h"
#include "generator/sequence.h"

namespace veltrano {

// Lines that hold (no "->") hand over to the next with this crossfade of their levels, when
// asked for.
inline constexpr double kSequenceCrossfadeSeconds = 0.005;

enum class SequenceCrossfade { Off, On };

struct SequencePlayer {
    SequencePlayer() = default;
    SequencePlayer(std::shared_ptr<const Sequence> sequence, std::uint64_t rate, SequenceCrossfade crossfade);

    const Sequence* sequence() const { return sequence_.get(); }
    std::uint64_t rate() const { return rate_; }
    // sequenceFrame(end, rate): the frames the whole sequence lasts.
    std::uint64_t totalFrames() const { return total_; }
    std::uint64_t position() const { return position_; }
    bool finished() const { return position_ >= total_; }

    // Goes to `frame` (clamped to the end): the next samples are those that playing from
    // the start would give there.
    void seek(std::uint64_t frame);
    // The frame at the current position, then one frame on; silence (and no step) at the end.
    void next(float& left, float& right);

    // The line sounding at `frame` (index into sequence()->lines); lines.size() before the
    // first line starts.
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
};

}  // namespace veltrano
