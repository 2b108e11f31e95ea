// SPDX-License-Identifier: GPL-3.0-or-later
// Locking, synthesis, seeking and trace playback of the one generator. The tone's phase
// is the exact counter phaseAccumulator / phaseModulus; floating point only turns the
// current phase into sine arguments and never carries error from one sample to the next.
#include "generator/generator_state.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "generator/end_fade.h"
#include "generator/sine_grid.h"

namespace veltrano {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kPhi = 1.618033988749895;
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

// The fundamental and the octave follow the tone's angle; the fifth and the phi partial run
// on angles of their own.
[[gnu::always_inline]] inline double mixPartials(double theta, double thetaFifth, double thetaPhi,
                                                 const PartialWeights& w) {
    const double a = ((partial(2.0 * theta, w.octave) + partial(theta, w.fundamental)) + partial(thetaFifth, w.fifth)) +
                     partial(thetaPhi, w.phi);
    return a / w.normaliser;
}

// sin and cos of 2 pi cycles, for any cycles within int64 (a channel's phase plus its offset).
inline void sinCosOf(double cycles, double& s, double& c) {
    double t = cycles - static_cast<double>(static_cast<std::int64_t>(cycles));
    t += static_cast<double>(t < 0.0);
    sinCosCycles(sineGrid(), t - static_cast<double>(t >= 1.0), s, c);
}

// One partial as the chosen waveform: harmonics 1..highest of the angle 2 pi cycles.
inline double shapedPartial(Waveform form, double cycles, double weight, std::uint64_t highest) {
    if (weight == 0.0) return 0.0;
    double s = 0.0;
    double c = 0.0;
    sinCosOf(cycles, s, c);
    return waveformValue(form, s, c, highest) * weight;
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

// The tone's phase in cycles, read from the three leading limbs of counter and modulus.
inline double tonePhase(const BigInt& counter, const BigInt& modulus) {
    const std::size_t k = modulus.limbs.size();
    if (modulus.isZero() || counter.isZero() || counter.limbs.size() + 2 < k) return 0.0;
    const double m = leadingValue(modulus, k);
    if (m <= 0.0) return 0.0;
    const double r = leadingValue(counter, k) / m;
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

// With step >= 3M or <= -2M (M the positive modulus) and |counter| < M, the sum
// counter + step - M always has the sign of step - M and a magnitude of at least M, so the
// wrap always happens and its remainder can be reached from the precomputed offset.
void prepareWrapOffset(const BigInt& step, const BigInt& m, bool& byOffset, BigInt& offset) {
    byOffset = false;
    offset = BigInt();
    if (m.sign < 0 || m.isZero()) return;
    const bool farAbove = step.compare(m.multiplySmall(3)) >= 0;
    const bool farBelow = step.compare(m.multiplySmall(2).negated()) <= 0;
    if (!farAbove && !farBelow) return;
    offset = step.subtract(m).remainder(m);
    byOffset = true;
}

// One sample's exact step of a counter; true when it completed a cycle (at most one is told,
// even when the step is several cycles long).
[[gnu::always_inline]] inline bool advanceCounter(BigInt& counter, const BigInt& step, const BigInt& m, bool byOffset,
                                                  const BigInt& offset) {
    bool wrapped = false;
    // The offset needs a counter below the modulus: a backward seek on a negative
    // frequency can leave one up to twice the modulus, which takes the plain step.
    if (byOffset && counter.compareMagnitude(m) < 0) {
        wrapped = true;
        counter.addAssign(offset);
        settleRemainder(counter, m, step.sign > 0);
    } else {
        counter.addAssign(step);
    }
    if (counter.compareMagnitude(m) >= 0) {
        wrapped = true;
        counter.subtractAssign(m);
        // Only a step longer than a cycle needs the division.
        if (counter.compareMagnitude(m) >= 0) {
            BigInt quotient;
            counter.divMod(m, quotient, counter);
        }
    }
    return wrapped;
}

// Moves a counter by exactly `delta` samples' worth of its step.
void seekCounter(BigInt& counter, const BigInt& step, const BigInt& m, std::int64_t delta) {
    BigInt quotient;
    if (delta >= 0) {
        const BigInt t = step.multiply(BigInt(delta));
        BigInt sum = counter.add(t);
        sum.divMod(m, quotient, counter);
    } else {
        const BigInt t = step.multiply(BigInt(delta).negated());
        BigInt r;
        t.divMod(m, quotient, r);
        if (counter.compareMagnitude(r) < 0) {
            counter = counter.add(m).subtract(r);
        } else {
            counter = counter.subtract(r);
        }
    }
}

// The remainder that stepping leaves: zero or of the step's sign, magnitude below m.
void settleOnStepSign(BigInt& counter, const BigInt& step, const BigInt& m) {
    if (counter.isZero() || step.isZero() || counter.sign == step.sign) return;
    if (step.sign > 0) {
        counter.addAssign(m);
    } else {
        counter.subtractAssign(m);
    }
}

// A partial's counter moved by exactly `delta` samples, to the value playing them leaves.
void seekPartialCounter(BigInt& counter, const BigInt& step, const BigInt& m, std::int64_t delta) {
    const BigInt total = counter.add(step.multiply(BigInt(delta)));
    BigInt quotient;
    total.divMod(m, quotient, counter);
    settleOnStepSign(counter, step, m);
}

// Room for the counter's largest transient value (counter + step), so that the per-sample
// addition never reallocates.
void reserveCounter(BigInt& counter, const BigInt& step, const BigInt& m) {
    counter.reserveLimbs(std::max(m.limbs.size(), step.limbs.size()) + 2);
}

const BigFraction& fifthRatio() {
    static const BigFraction ratio(BigInt(3), BigInt(2));
    return ratio;
}

}  // namespace

void GeneratorState::reservePhaseStorage() { reserveCounter(phaseAccumulator, phaseStep_, phaseModulus_); }

void GeneratorState::deriveCounterRate() {
    phaseModulus_ = denominator.multiply(BigInt(sampleRate));
    phaseStep_ = numerator;
    if (clockCorrected_) {
        phaseModulus_ = phaseModulus_.multiply(clockRateNum_);
        phaseStep_ = phaseStep_.multiply(clockRateDen_);
    }
    prepareWrapOffset(phaseStep_, phaseModulus_, wrapByOffset_, wrapOffset_);
    toneHighest_ = highestHarmonic(phaseStep_, phaseModulus_, BigInt(1), BigInt(1));
    octaveHighest_ = highestHarmonic(phaseStep_, phaseModulus_, BigInt(2), BigInt(1));
    toneCycles_ = phaseModulus_.isZero() ? 0.0 : toDouble(phaseStep_, phaseModulus_);
}

void GeneratorState::setClockCorrection(const BigInt& rateNum, const BigInt& rateDen) {
    if (rateNum.isZero() || rateDen.isZero() || rateNum.sign < 0 || rateDen.sign < 0) return;
    if (rateNum.compare(clockRateNum_) == 0 && rateDen.compare(clockRateDen_) == 0) return;
    const BigInt oldModulus = phaseModulus_;
    clockRateNum_ = rateNum;
    clockRateDen_ = rateDen;
    clockCorrected_ = rateNum.compare(rateDen) != 0;
    if (!clockCorrected_) {
        clockRateNum_ = BigInt(1);
        clockRateDen_ = BigInt(1);
    }
    if (mode != GeneratorMode::Fraction || oldModulus.isZero()) {
        if (!denominator.isZero()) deriveCounterRate();
        return;
    }
    deriveCounterRate();
    // The same phase on the new modulus, cut to a whole count.
    BigInt quotient;
    BigInt remainder;
    phaseAccumulator.multiply(phaseModulus_).divMod(oldModulus, quotient, remainder);
    phaseAccumulator = quotient;
    fifth_.live = false;
    phi_.live = false;
    for (VoiceCounters& counters : voices_) counters.tone.live = counters.fifth.live = counters.phi.live = false;
    reservePhaseStorage();
}

ReplacedContent GeneratorState::lockToFraction(const BigInt& num, const BigInt& den, std::uint64_t rate,
                                               GeneratorSource fromSource) {
    ReplacedContent replaced;
    // A sequence kept after a lock would be copied with every copy of the generator.
    replaced.sequencePlayer = std::exchange(sequencePlayer, SequencePlayer());
    mode = GeneratorMode::Fraction;
    source = fromSource;
    sampleRate = rate == 0 ? 1 : rate;
    numerator = num;
    denominator = den.isZero() ? BigInt(1) : den;
    deriveCounterRate();
    phaseAccumulator.setZero();
    fifth_.live = false;
    phi_.live = false;
    for (VoiceCounters& counters : voices_) counters.tone.live = counters.fifth.live = counters.phi.live = false;
    reservePhaseStorage();
    cycleCount = 0;
    binauralPhase = 0.0;
    paused = false;
    clearScope(*this);
    return replaced;
}

void GeneratorState::resetScope(std::uint64_t length) {
    scopeRing.assign(static_cast<std::size_t>(length), 0.0f);
    scopeIndex = 0;
}

ReplacedContent GeneratorState::loadTrace(TraceBuffer samples, std::uint64_t rate) {
    ReplacedContent replaced;
    if (samples.empty()) return replaced;
    replaced.trace = std::exchange(trace, std::move(samples));
    replaced.sequencePlayer = std::exchange(sequencePlayer, SequencePlayer());
    mode = GeneratorMode::Trace;
    source = GeneratorSource::CapturedInput;
    sampleRate = rate == 0 ? 1 : rate;
    tracePosition = 0;
    cycleCount = 0;
    paused = false;
    clearScope(*this);
    return replaced;
}

double GeneratorState::phaseFraction() const {
    if (mode == GeneratorMode::Sequence) {
        const std::uint64_t total = sequencePlayer.totalFrames();
        return total == 0 ? 0.0 : static_cast<double>(sequencePlayer.position()) / static_cast<double>(total);
    }
    if (mode == GeneratorMode::Trace) {
        if (trace.empty()) return 0.0;
        return static_cast<double>(tracePosition) / static_cast<double>(trace.size());
    }
    return tonePhase(phaseAccumulator, phaseModulus_);
}

bool GeneratorState::binauralActive() const {
    return mode == GeneratorMode::Fraction && std::fabs(binauralDeltaHz) > kBinauralThresholdHz;
}

void GeneratorState::advanceBinaural() {
    binauralPhase = binauralPhase + static_cast<double>(binauralDeltaHz) / static_cast<double>(sampleRate);
    if (binauralPhase >= 1.0) {
        binauralPhase -= 1.0;
    } else if (binauralPhase < 0.0) {
        binauralPhase += 1.0;
    }
}

// One voice's partials, on the left channel or on the right, whose tone runs binauralPhase
// cycles ahead and binauralDeltaHz faster: each partial gains its ratio times both (and, as a
// waveform, counts its harmonics at its own rate there).
double GeneratorState::voiceMix(const VoicePhases& v, bool right) const {
    const PartialWeights w = readWeights(*this);
    const double binaural = right ? binauralPhase * v.ratio : 0.0;
    if (waveform == Waveform::Sine) {
        return mixPartials((v.tone + binaural) * kTwoPi, (v.fifth + 1.5 * binaural) * kTwoPi,
                           (v.phi + kPhi * binaural) * kTwoPi, w);
    }
    const double cycles =
        v.ratio * (toneCycles_ + (right ? static_cast<double>(binauralDeltaHz) / static_cast<double>(sampleRate) : 0.0));
    const auto highest = [right, cycles](std::uint64_t exact, double ratio) {
        return right ? highestHarmonic(ratio * cycles) : exact;
    };
    double s = 0.0;
    double c = 0.0;
    sinCosOf(v.tone + binaural, s, c);
    double a = 0.0;
    if (w.octave != 0.0) {
        a += waveformValue(waveform, 2.0 * s * c, (c - s) * (c + s), highest(v.octaveHighest, 2.0)) * w.octave;
    }
    if (w.fundamental != 0.0) a += waveformValue(waveform, s, c, highest(v.toneHighest, 1.0)) * w.fundamental;
    a += shapedPartial(waveform, v.fifth + 1.5 * binaural, w.fifth, highest(v.fifthHighest, 1.5));
    a += shapedPartial(waveform, v.phi + kPhi * binaural, w.phi, highest(v.phiHighest, kPhi));
    return a / w.normaliser;
}

void GeneratorState::setChord(Chord voices) {
    chord_ = std::move(voices);
    voices_.assign(chord_.size(), VoiceCounters());
    for (std::size_t i = 0; i < chord_.size(); ++i) {
        const BigFraction& r = chord_[i].ratio;
        VoiceCounters& v = voices_[i];
        v.fifthNum = r.num.multiplySmall(3);
        v.fifthDen = r.den.multiplySmall(2);
        v.phiNum = phiRatio.num.multiply(r.num);
        v.phiDen = phiRatio.den.multiply(r.den);
        v.ratio = toDouble(r.num, r.den);
    }
}

// The chord: every voice's partials from its own exact counters, mixed at the voices' weights
// over their sum. The tone's own counter goes on too: it keeps the cycles and the needle.
SamplePair GeneratorState::chordSample() {
    SamplePair out;
    out.cyclesSoFar = cycleCount;
    out.phase = tonePhase(phaseAccumulator, phaseModulus_);
    const bool binaural = binauralActive();
    double left = 0.0;
    double right = 0.0;
    double total = 0.0;
    for (std::size_t i = 0; i < voices_.size(); ++i) {
        VoiceCounters& counters = voices_[i];
        const ChordVoice& voice = chord_[i];
        VoicePhases v;
        v.ratio = counters.ratio;
        v.tone = partialPhase(counters.tone, 1.0f, voice.ratio.num, voice.ratio.den);
        v.fifth = partialPhase(counters.fifth, gainFifth, counters.fifthNum, counters.fifthDen);
        v.phi = partialPhase(counters.phi, counters.phiNum.isZero() ? 0.0f : gainPhi, counters.phiNum, counters.phiDen);
        v.toneHighest = counters.tone.highest;
        v.octaveHighest = counters.tone.octaveHighest;
        v.fifthHighest = counters.fifth.highest;
        v.phiHighest = counters.phi.highest;
        const double weight = voice.weight;
        total += weight;
        if (weight == 0.0) continue;
        left += weight * voiceMix(v, false);
        if (binaural) right += weight * voiceMix(v, true);
    }
    if (advanceCounter(phaseAccumulator, phaseStep_, phaseModulus_, wrapByOffset_, wrapOffset_)) {
        countWrap(out, cycleCount);
    }
    for (VoiceCounters& counters : voices_) {
        for (PartialCounter* partial : {&counters.tone, &counters.fifth, &counters.phi}) {
            if (partial->live) {
                advanceCounter(partial->counter, partial->step, partial->modulus, partial->wrapByOffset,
                               partial->wrapOffset);
            }
        }
    }
    const double scale = total > 0.0 ? 1.0 / total : 0.0;
    out.left = static_cast<float>(left * scale);
    if (binaural) {
        out.right = static_cast<float>(right * scale);
        advanceBinaural();
    } else {
        out.right = out.left;
    }
    pushScope((out.right + out.left) * 0.5f);
    return out;
}

// A partial's phase for this sample. A partial heard again after a pause in its use starts
// from the tone's own phase times its ratio, and is exact from there on.
double GeneratorState::partialPhase(PartialCounter& partial, float weight, const BigInt& ratioNumerator,
                                    const BigInt& ratioDenominator) {
    if (weight == 0.0f || phaseModulus_.isZero()) {
        partial.live = false;
        return 0.0;
    }
    if (!partial.live) {
        partial.step = phaseStep_.multiply(ratioNumerator);
        partial.modulus = phaseModulus_.multiply(ratioDenominator);
        partial.counter = phaseAccumulator.multiply(ratioNumerator).remainder(partial.modulus);
        settleOnStepSign(partial.counter, partial.step, partial.modulus);
        prepareWrapOffset(partial.step, partial.modulus, partial.wrapByOffset, partial.wrapOffset);
        reserveCounter(partial.counter, partial.step, partial.modulus);
        partial.highest = highestHarmonic(partial.step, partial.modulus, BigInt(1), BigInt(1));
        partial.octaveHighest = highestHarmonic(partial.step, partial.modulus, BigInt(2), BigInt(1));
        partial.live = true;
    }
    return tonePhase(partial.counter, partial.modulus);
}

SamplePair GeneratorState::nextSample() {
    SamplePair out;
    out.cyclesSoFar = cycleCount;
    if (mode == GeneratorMode::Idle || paused) return out;

    if (mode == GeneratorMode::Fraction && !phaseModulus_.isZero() && !voices_.empty()) return chordSample();
    if (mode == GeneratorMode::Fraction && !phaseModulus_.isZero()) {
        const double p = tonePhase(phaseAccumulator, phaseModulus_);
        out.phase = p;
        // The fundamental and the octave alone, the common case, pay for no partial counter.
        const bool partials = gainFifth != 0.0f || gainPhi != 0.0f;
        double pFifth = 0.0;
        double pPhi = 0.0;
        if (partials) {
            pFifth = partialPhase(fifth_, gainFifth, fifthRatio().num, fifthRatio().den);
            pPhi = partialPhase(phi_, gainPhi, phiRatio.num, phiRatio.den);
        } else {
            fifth_.live = false;
            phi_.live = false;
        }
        // The exact steps do not depend on this sample's sines; issued first, they overlap them.
        if (advanceCounter(phaseAccumulator, phaseStep_, phaseModulus_, wrapByOffset_, wrapOffset_)) {
            countWrap(out, cycleCount);
        }
        if (partials) {
            for (PartialCounter* partial : {&fifth_, &phi_}) {
                if (partial->live) {
                    advanceCounter(partial->counter, partial->step, partial->modulus, partial->wrapByOffset,
                                   partial->wrapOffset);
                }
            }
        }
        if (waveform != Waveform::Sine) {
            const VoicePhases v{p, pFifth, pPhi, 1.0, toneHighest_, octaveHighest_, fifth_.highest, phi_.highest};
            out.left = static_cast<float>(voiceMix(v, false));
            if (binauralActive()) {
                out.right = static_cast<float>(voiceMix(v, true));
                advanceBinaural();
            } else {
                out.right = out.left;
            }
            pushScope((out.right + out.left) * 0.5f);
            return out;
        }
        const double theta = p * kTwoPi;
        const PartialWeights w = readWeights(*this);
        out.left = static_cast<float>(mixPartials(theta, pFifth * kTwoPi, pPhi * kTwoPi, w));
        if (binauralActive()) {
            // Channel B is the whole tone moved to f + delta: each partial gains its ratio
            // times the offset's phase.
            const double b = binauralPhase;
            out.right = static_cast<float>(
                mixPartials((b + p) * kTwoPi, (pFifth + 1.5 * b) * kTwoPi, (pPhi + kPhi * b) * kTwoPi, w));
            advanceBinaural();
        } else {
            out.right = out.left;
        }
    } else if (mode == GeneratorMode::Sequence) {
        out.phase = phaseFraction();
        const std::uint64_t at = sequencePlayer.position();
        const std::uint64_t total = sequencePlayer.totalFrames();
        sequencePlayer.next(out.left, out.right);
        // The end fades out over the window's fade; the samples before it are the sequence's.
        if (sequenceEndFade > 0 && at < total && total - at <= sequenceEndFade) {
            const float gain = edgeFadeGain(total - 1 - at, sequenceEndFade);
            out.left *= gain;
            out.right *= gain;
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
    if (mode == GeneratorMode::Sequence) {
        // Held within the sequence: before its start is its start, past its end its end.
        const std::uint64_t total = sequencePlayer.totalFrames();
        const std::uint64_t at = std::min(sequencePlayer.position(), total);
        // The magnitude of a negative delta, INT64_MIN included, by unsigned wrap-around.
        const std::uint64_t distance = delta < 0 ? 0 - static_cast<std::uint64_t>(delta) : static_cast<std::uint64_t>(delta);
        if (delta < 0) {
            sequencePlayer.seek(distance >= at ? 0 : at - distance);
        } else {
            sequencePlayer.seek(distance >= total - at ? total : at + distance);
        }
        return;
    }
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
    // A partial in use moves with the tone (set up first from where the tone stands, as the
    // next sample would); one not in use is set up when it is next heard.
    partialPhase(fifth_, gainFifth, fifthRatio().num, fifthRatio().den);
    partialPhase(phi_, gainPhi, phiRatio.num, phiRatio.den);
    seekCounter(phaseAccumulator, phaseStep_, phaseModulus_, delta);
    reservePhaseStorage();
    std::vector<PartialCounter*> moving = {&fifth_, &phi_};
    for (std::size_t i = 0; i < voices_.size(); ++i) {
        VoiceCounters& counters = voices_[i];
        partialPhase(counters.tone, 1.0f, chord_[i].ratio.num, chord_[i].ratio.den);
        partialPhase(counters.fifth, gainFifth, counters.fifthNum, counters.fifthDen);
        partialPhase(counters.phi, counters.phiNum.isZero() ? 0.0f : gainPhi, counters.phiNum, counters.phiDen);
        moving.insert(moving.end(), {&counters.tone, &counters.fifth, &counters.phi});
    }
    for (PartialCounter* partial : moving) {
        if (!partial->live) continue;
        seekPartialCounter(partial->counter, partial->step, partial->modulus, delta);
        reserveCounter(partial->counter, partial->step, partial->modulus);
    }
}

ReplacedContent GeneratorState::playSequence(std::shared_ptr<const Sequence> played, std::uint64_t rate,
                                             SequenceCrossfade crossfade) {
    return playSequence(SequencePlayer(std::move(played), rate, crossfade));
}

ReplacedContent GeneratorState::playSequence(SequencePlayer player) {
    ReplacedContent replaced;
    replaced.sequencePlayer = std::exchange(sequencePlayer, std::move(player));
    mode = GeneratorMode::Sequence;
    source = GeneratorSource::None;
    sampleRate = sequencePlayer.rate();
    cycleCount = 0;
    clearScope(*this);
    return replaced;
}

void GeneratorState::stop() {
    paused = true;
    if (mode == GeneratorMode::Sequence) sequencePlayer.seek(0);
    phaseAccumulator.setZero();
    fifth_.counter.setZero();
    phi_.counter.setZero();
    for (VoiceCounters& counters : voices_) {
        counters.tone.counter.setZero();
        counters.fifth.counter.setZero();
        counters.phi.counter.setZero();
    }
    tracePosition = 0;
    cycleCount = 0;
    binauralPhase = 0.0;
}

}  // namespace veltrano
