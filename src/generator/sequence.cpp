// SPDX-License-Identifier: GPL-3.0-or-later
// The sequence's starting values, shared by every reader and player.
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

}  // namespace veltrano
