// SPDX-License-Identifier: GPL-3.0-or-later
// Locking, synthesis, seeking and trace playback of the one generator. The tone's phase
// is the exact counter phaseAccumulator / phaseModulus; floating point only turns the
// current phase into sine arguments and never carries error from one sample to the next.
#include "generator/generator_state.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace veltrano {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPhi = 1.618033988749895;
constexpr float kBinauralThreshold = 1e-4f;
constexpr double kPhaseCeiling = 0.999999999999;

struct PartialWeights {
    double octave, fundamental, fifth, phi, normaliser;
};

PartialWeights readWeights(const GeneratorState& g) {
    const float o = g.gainOctave;
    const float u = g.gainFundamental;
    const float q = g.gainFifth;
    const float gp = g.gainPhi;
    const float n = std::max(((o + u) + q) + gp, 1.0f);
    return {o, u, q, gp, static_cast<double>(n)};
}

// A partial with weight exactly 0 adds a (signed) zero, so its sine is not evaluated.
inline double partial(double angle, double weight) { return weight == 0.0 ? 0.0 : std::sin(angle) * weight; }

[[gnu::always_inline]] inline double mixPartials(double theta, const PartialWeights& w) {
    const double a = ((partial(2.0 * theta, w.octave) + partial(theta, w.fundamental)) + partial(1.5 * theta, w.fifth)) +
                     partial(kPhi * theta, w.phi);
    return a / w.normaliser;
}

// A completed cycle: counted, and reported with the count it brings.
inline void countWrap(SamplePair& out, std::uint64_t& cycles) {
    out.wrapped = true;
    out.cyclesSoFar = ++cycles;
}

void clearScope(GeneratorState& g) {
    std::fill(g.scopeRing.begin(), g.scopeRing.end(), 0.0f);
    g.scopeIndex = 0;
}

// A limb is below 10^9, so converting it through int64 gives the same double as the
// unsigned conversion, in one instruction instead of a branchy sequence.
inline double limbAt(const std::vector<std::uint64_t>& limbs, std::size_t k, std::size_t offset) {
    return k >= offset && k - offset < limbs.size() ? static_cast<double>(static_cast<std::int64_t>(limbs[k - offset]))
                                                    : 0.0;
}

// Summed in this order. Starting from the first term gives the same sum as starting from
// 0.0, since no term is -0.0.
inline double leadingLimbs(const BigInt& x, std::size_t k) {
    double sum = limbAt(x.limbs, k, 1) * 1.0;
    sum += limbAt(x.limbs, k, 2) * 1e-9;
    sum += limbAt(x.limbs, k, 3) * 1e-18;
    return sum;
}

// The tone's phase in cycles, read from the three leading limbs of counter and modulus.
inline double tonePhase(const BigInt& counter, const BigInt& modulus) {
    const std::size_t k = modulus.limbs.size();
    if (modulus.isZero() || counter.isZero() || counter.limbs.size() + 2 < k) return 0.0;
    const double m = leadingLimbs(modulus, k);
    if (m <= 0.0) return 0.0;
    const double r = leadingLimbs(counter, k) / m;
    return r >= 1.0 ? kPhaseCeiling : r;
}

// Brings x (|x| < 2M, congruent to the unreduced total) to the remainder that a truncating
// division of that total by M leaves: same sign as the total, magnitude below M.
void settleRemainder(BigInt& x, const BigInt& m, bool totalPositive) {
    if (totalPositive) {
        if (x.sign < 0) {
            x.addAssign(m);
        } else if (x.compareMagnitude(m) >= 0) {
            x.subtractAssign(m);
        }
    } else {
        if (x.sign > 0 && !x.isZero()) {
            x.subtractAssign(m);
        } else if (x.compareMagnitude(m) >= 0) {
            x.addAssign(m);
        }
    }
}

}  // namespace

double leadingValue(const BigInt& x, std::size_t k) { return leadingLimbs(x, k); }

// Room for the counter's largest transient value (counter + numerator) so that the
// per-sample addition never reallocates.
void GeneratorState::reservePhaseStorage() {
    const std::size_t limbs = std::max(phaseModulus_.limbs.size(), numerator.limbs.size()) + 2;
    phaseAccumulator.reserveLimbs(limbs);
}

// With numerator >= 3M or <= -2M (M the positive modulus) and |counter| < M, the sum
// counter + numerator - M always has the sign of numerator - M and a magnitude of at
// least M, so the wrap always happens and its remainder can be reached from the
// precomputed offset.
void GeneratorState::prepareWrapOffset() {
    wrapByOffset_ = false;
    wrapOffset_ = BigInt();
    const BigInt& m = phaseModulus_;
    if (m.sign < 0 || m.isZero()) return;
    const bool farAbove = numerator.compare(m.multiplySmall(3)) >= 0;
    const bool farBelow = numerator.compare(m.multiplySmall(2).negated()) <= 0;
    if (!farAbove && !farBelow) return;
    wrapOffset_ = numerator.subtract(m).remainder(m);
    wrapByOffset_ = true;
}

void GeneratorState::lockToFraction(const BigInt& num, const BigInt& den, std::uint64_t rate,
                                    GeneratorSource fromSource) {
    mode = GeneratorMode::Fraction;
    source = fromSource;
    sampleRate = rate == 0 ? 1 : rate;
    numerator = num;
    denominator = den.isZero() ? BigInt(1) : den;
    phaseModulus_ = denominator.multiply(BigInt(sampleRate));
    prepareWrapOffset();
    phaseAccumulator.setZero();
    reservePhaseStorage();
    cycleCount = 0;
    binauralPhase = 0.0;
    paused = false;
    clearScope(*this);
}

void GeneratorState::resetScope(std::uint64_t length) {
    scopeRing.assign(static_cast<std::size_t>(length), 0.0f);
    scopeIndex = 0;
}

TraceBuffer GeneratorState::loadTrace(TraceBuffer samples, std::uint64_t rate) {
    if (samples.empty()) return samples;
    std::swap(trace, samples);
    mode = GeneratorMode::Trace;
    source = GeneratorSource::CapturedInput;
    sampleRate = rate == 0 ? 1 : rate;
    tracePosition = 0;
    cycleCount = 0;
    paused = false;
    clearScope(*this);
    return samples;
}

double GeneratorState::phaseFraction() const {
    if (mode == GeneratorMode::Trace) {
        if (trace.empty()) return 0.0;
        return static_cast<double>(tracePosition) / static_cast<double>(trace.size());
    }
    return tonePhase(phaseAccumulator, phaseModulus_);
}

bool GeneratorState::binauralActive() const {
    return mode == GeneratorMode::Fraction && std::fabs(binauralDeltaHz) > kBinauralThreshold;
}

void GeneratorState::advanceBinaural() {
    binauralPhase = binauralPhase + static_cast<double>(binauralDeltaHz) / static_cast<double>(sampleRate);
    if (binauralPhase >= 1.0) {
        binauralPhase -= 1.0;
    } else if (binauralPhase < 0.0) {
        binauralPhase += 1.0;
    }
}

SamplePair GeneratorState::nextSample() {
    SamplePair out;
    out.cyclesSoFar = cycleCount;
    if (mode == GeneratorMode::Idle || paused) return out;

    if (mode == GeneratorMode::Fraction && !phaseModulus_.isZero()) {
        const double p = tonePhase(phaseAccumulator, phaseModulus_);
        out.phase = p;
        // The exact step does not depend on this sample's sines; issued first, it overlaps them.
        // The offset needs a counter below the modulus: a backward seek on a negative
        // frequency can leave one up to twice the modulus, which takes the plain step.
        if (wrapByOffset_ && phaseAccumulator.compareMagnitude(phaseModulus_) < 0) {
            countWrap(out, cycleCount);
            phaseAccumulator.addAssign(wrapOffset_);
            settleRemainder(phaseAccumulator, phaseModulus_, numerator.sign > 0);
        } else {
            phaseAccumulator.addAssign(numerator);
        }
        if (phaseAccumulator.compareMagnitude(phaseModulus_) >= 0) {
            countWrap(out, cycleCount);
            phaseAccumulator.subtractAssign(phaseModulus_);
            // Only a frequency above the sample rate needs the division.
            if (phaseAccumulator.compareMagnitude(phaseModulus_) >= 0) {
                BigInt quotient;
                phaseAccumulator.divMod(phaseModulus_, quotient, phaseAccumulator);
            }
        }
        const double theta = p * kTwoPi;
        const PartialWeights w = readWeights(*this);
        out.left = static_cast<float>(mixPartials(theta, w));
        if (binauralActive()) {
            const double thetaB = (binauralPhase + p) * kTwoPi;
            out.right = static_cast<float>(mixPartials(thetaB, w));
            advanceBinaural();
        } else {
            out.right = out.left;
        }
    } else if (mode == GeneratorMode::Trace && !trace.empty()) {
        out.phase = phaseFraction();
        const float x = trace[static_cast<std::size_t>(tracePosition)];
        out.left = x;
        out.right = x;
        tracePosition += 1;
        if (tracePosition >= trace.size()) {
            tracePosition = 0;
            countWrap(out, cycleCount);
        }
    }

    pushScope((out.right + out.left) * 0.5f);
    return out;
}

void GeneratorState::seekSamples(std::int64_t delta) {
    if (mode == GeneratorMode::Trace && !trace.empty()) {
        const std::int64_t length = static_cast<std::int64_t>(trace.size());
        // The position is below the length, so this sum only overflows for deltas near the
        // int64 limits; reduce the delta first, which leaves the same remainder.
        const std::int64_t s0 = static_cast<std::int64_t>(tracePosition) + delta % length;
        std::int64_t s = s0 % length;
        if (s < 0) s += length;
        tracePosition = static_cast<std::uint64_t>(s);
        return;
    }
    if (mode != GeneratorMode::Fraction || phaseModulus_.isZero()) return;
    BigInt quotient;
    if (delta >= 0) {
        const BigInt t = numerator.multiply(BigInt(delta));
        BigInt sum = phaseAccumulator.add(t);
        sum.divMod(phaseModulus_, quotient, phaseAccumulator);
    } else {
        const BigInt t = numerator.multiply(BigInt(delta).negated());
        BigInt r;
        t.divMod(phaseModulus_, quotient, r);
        if (phaseAccumulator.compareMagnitude(r) < 0) {
            phaseAccumulator = phaseAccumulator.add(phaseModulus_).subtract(r);
        } else {
            phaseAccumulator = phaseAccumulator.subtract(r);
        }
    }
    reservePhaseStorage();
}

void GeneratorState::stop() {
    paused = true;
    phaseAccumulator.setZero();
    tracePosition = 0;
    cycleCount = 0;
    binauralPhase = 0.0;
}

}  // namespace veltrano
