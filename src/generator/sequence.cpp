// SPDX-License-Identifier: GPL-3.0-or-later
// The sequence's starting values and its frame arithmetic, shared by every reader and player.
#include "generator/sequence.h"

namespace veltrano {

const SequenceValues& factorySequenceValues() {
    static const SequenceValues factory = [] {
        SequenceValues v;
        v.frequency = BigFraction(BigInt(0), BigInt(1));
        v.binaural = BigFraction(BigInt(0), BigInt(1));
        v.isochronic = BigFraction(BigInt(0), BigInt(1));
        return v;
    }();
    return factory;
}

std::uint64_t sequenceFrame(const BigFraction& seconds, std::uint64_t rate) {
    // Zero and below give no frames; a denominator of the other sign makes the value negative.
    if (seconds.num.isZero() || seconds.den.isZero() || seconds.num.isNegative() != seconds.den.isNegative()) {
        return 0;
    }
    const BigInt frames = seconds.num.abs().multiply(BigInt(rate)).quotient(seconds.den.abs());
    std::uint64_t out = 0;
    for (std::size_t i = frames.limbs.size(); i-- > 0;) {
        if (out > (UINT64_MAX - frames.limbs[i]) / BigInt::kBase) return UINT64_MAX;
        out = out * BigInt::kBase + frames.limbs[i];
    }
    return out;
}

}  // namespace veltrano
