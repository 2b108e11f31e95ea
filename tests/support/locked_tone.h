// SPDX-License-Identifier: GPL-3.0-or-later
// The sound tests' reference tone: a direct lock to 432/1 Hz at 48000 Hz, the frames the
// output has taken from it, and the PCM its first frames must become.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "generator/generator_state.h"

namespace veltrano::test {

inline void lockReferenceTone(GeneratorState& g) {
    g.lockToFraction(BigInt(432), BigInt(1), 48000, GeneratorSource::DirectLock);
}

// Frames produced by the tone: 432 * frames = 48000 * cycles + counter.
inline std::uint64_t referenceFramesFed(const GeneratorState& g) {
    return (g.cycleCount * 48000 + std::stoull(g.phaseAccumulator.toString())) / 432;
}

// Interleaved left/right PCM of the tone's first `frames` frames, each sample converted by
// `pcm(sample, volume)`.
template <class Convert>
std::vector<std::int16_t> referencePcm(std::uint64_t frames, float volume, Convert pcm) {
    std::vector<std::int16_t> expected;
    GeneratorState reference;
    lockReferenceTone(reference);
    for (std::uint64_t i = 0; i < frames; ++i) {
        const SamplePair s = reference.nextSample();
        expected.push_back(pcm(s.left, volume));
        expected.push_back(pcm(s.right, volume));
    }
    return expected;
}

}  // namespace veltrano::test
