// SPDX-License-Identifier: GPL-3.0-or-later
// The sequence player: each line's exact phases (the tone, its phi partial, the binaural right
// channel, the isochronic pulse) are set up at construction and stepped in binary counters, a
// block of frames at a time; the noise is a hash of the frame number. Seeking is closed form.
#include "generator/sequence_player.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#if defined(__x86_64__)
#include <x86intrin.h>
#endif

#include "generator/generator_state.h"
#include "generator/log_sweep.h"
#include "generator/sine_grid.h"

namespace veltrano {

namespace {

using Words = std::vector<std::uint64_t>;

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;

// Long setup work gives way to a cancelled load between its big-integer steps.
void stopIfCancelled() {
    if (workCancelled()) throw WorkCancelled();
}

// x mod m in [0, m), m > 0.
BigInt floorMod(const BigInt& x, const BigInt& m) {
    BigInt r = x.remainder(m);
    if (r.sign < 0 && !r.isZero()) r.addAssign(m);
    if (r.isZero()) r.sign = 1;
    return r;
}

// The same value with a positive denominator (the checked sequence's fractions have one).
BigFraction withPositiveDenominator(const BigFraction& f) {
    if (!f.den.isNegative() && !f.den.isZero()) return f;
    return BigFraction(f.num, f.den);
}

__extension__ typedef unsigned __int128 Wide;

// A non-negative BigInt in 64-bit words, least significant first: at least `minimum` words.
Words toWords(const BigInt& x, std::size_t minimum) {
    // Horner's rule from the top, two limbs (one digit in base 10^18) at a time:
    // words = words x 10^18 + digit, each product in 128 bits. A carry stays below 10^18.
    Words out(1, 0);
    out.reserve(std::max(minimum, x.limbs.size() / 2 + 2));
    auto push = [&out](std::uint64_t factor, std::uint64_t digit) {
        std::uint64_t carry = digit;
        for (std::uint64_t& w : out) {
            const Wide t = static_cast<Wide>(w) * factor + carry;
            w = static_cast<std::uint64_t>(t);
            carry = static_cast<std::uint64_t>(t >> 64);
        }
        if (carry != 0) out.push_back(carry);
    };
    std::size_t k = x.limbs.size();
    if (k % 2 == 1) {
        --k;
        push(BigInt::kBase, x.limbs[k]);
    }
    while (k >= 2) {
        k -= 2;
        push(BigInt::kBase * BigInt::kBase, x.limbs[k + 1] * BigInt::kBase + x.limbs[k]);
    }
    if (out.size() < minimum) out.resize(minimum, 0);
    return out;
}

// The two leading words as one double, on the scale of the top word of a counter this long.
inline double wordValue(std::uint64_t w) {
    // Two exact signed conversions: an unsigned one takes a branch on x86-64.
    return static_cast<double>(static_cast<std::int64_t>(w >> 32)) * 0x1p32 +
           static_cast<double>(static_cast<std::int64_t>(w & 0xFFFFFFFFULL));
}

inline double leadingWords(const std::uint64_t* w, std::size_t n) {
    double v = wordValue(w[n - 1]);
    if (n >= 2) v += wordValue(w[n - 2]) * 0x1p-64;
    return v;
}

// Where a line's phase starts, as a fraction of its span in units of 2^-128: the sum of the
// earlier lines' exact advances, each rounded down once. An exact sum would carry the product
// of every distinct denominator met so far, so its size and each line's work on it would grow
// with the file; this one is off by less than lines x 2^-128 of a span (below 10^-34 for
// 10 000 lines), far under the double it is read to.
__extension__ typedef unsigned __int128 Turns;

// floor(frac(x / y) x 2^128), y > 0: one line's advance.
Turns turnsOf(const BigInt& x, const BigInt& y) {
    static const BigInt twoTo128 = BigInt::fromString("340282366920938463463374607431768211456");
    const Words w = toWords(floorMod(x, y).multiply(twoTo128).quotient(y), 2);
    return static_cast<Turns>(w[1]) << 64 | w[0];
}

// The leading bits as a double in [0, 1).
double turnsValue(Turns t) {
    const double v = static_cast<double>(static_cast<std::uint64_t>(t >> 64)) * 0x1p-64 +
                     static_cast<double>(static_cast<std::uint64_t>(t)) * 0x1p-128;
    return v >= 1.0 ? std::nextafter(1.0, 0.0) : v;
}

// x = (x + y) mod m for x, y < m: one add-with-carry pass, and one subtracting pass when the
// sum reaches m (the top words nearly always decide the comparison).
// N > 0 fixes the length at compile time (the loops unroll); N == 0 takes it from n.
template <std::size_t N>
inline void addWrap(std::uint64_t* x, const std::uint64_t* y, const std::uint64_t* m, std::size_t length) {
    const std::size_t n = N > 0 ? N : length;
    bool reduce = false;
#if defined(__x86_64__)
    unsigned char carry = 0;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned long long sum = 0;
        carry = _addcarry_u64(carry, x[i], y[i], &sum);
        x[i] = sum;
    }
    reduce = carry != 0;
#else
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t a = x[i] + y[i];
        const std::uint64_t b = a + carry;
        carry = (a < x[i] ? 1 : 0) | (b < a ? 1 : 0);
        x[i] = b;
    }
    reduce = carry != 0;
#endif
    if (!reduce) {
        reduce = true;  // equal to m also wraps
        for (std::size_t i = n; i-- > 0;) {
            if (x[i] != m[i]) {
                reduce = x[i] > m[i];
                break;
            }
        }
    }
    if (!reduce) return;
#if defined(__x86_64__)
    unsigned char borrow = 0;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned long long difference = 0;
        borrow = _subborrow_u64(borrow, x[i], m[i], &difference);
        x[i] = difference;
    }
#else
    std::uint64_t borrow = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t a = x[i];
        x[i] = a - m[i] - borrow;
        borrow = (a < m[i] || (a == m[i] && borrow != 0)) ? 1 : 0;
    }
#endif
}

// out = x k mod m for x < m, by doubling and adding: a few passes over the words for a small
// k, instead of a conversion from decimal limbs. `power` is room to work in; nothing is
// allocated once out and power have room for m's words.
void timesSmallModInto(Words& out, const Words& x, std::uint64_t k, const Words& m, Words& power) {
    const std::size_t n = m.size();
    out.assign(n, 0);
    power.assign(x.begin(), x.end());
    for (; k != 0; k >>= 1) {
        if ((k & 1) != 0) addWrap<0>(out.data(), power.data(), m.data(), n);
        if (k > 1) addWrap<0>(power.data(), power.data(), m.data(), n);
    }
}

Words timesSmallMod(const Words& x, std::uint64_t k, const Words& m) {
    Words out;
    Words power;
    timesSmallModInto(out, x, k, m, power);
    return out;
}

// m - x for x <= m.
Words wordsBelow(const Words& m, const Words& x) {
    Words out(m.size());
    std::uint64_t borrow = 0;
    for (std::size_t i = 0; i < m.size(); ++i) {
        const std::uint64_t a = m[i];
        out[i] = a - x[i] - borrow;
        borrow = (a < x[i] || (a == x[i] && borrow != 0)) ? 1 : 0;
    }
    return out;
}

// Whether x < y, both of the same length.
bool wordsLess(const Words& x, const Words& y) {
    for (std::size_t i = x.size(); i-- > 0;) {
        if (x[i] != y[i]) return x[i] < y[i];
    }
    return false;
}

// Counter-based noise, after Voss and McCartney's rows of random values held over 2^k
// frames: here each row's value at a frame is hashed from (seed, row, segment) and
// interpolated linearly between segments, so every sample is a function of its frame alone.
// Rows are staggered so their segments do not all turn over together.
constexpr std::uint64_t kNoiseSeed = 0x5EC0E7A1F0A57ULL;
// Row k holds for 2^k frames and carries the band up to about rate / 2^(k+1): twelve rows
// reach down to about 12 Hz at 48 kHz, so the slope is right from 20 Hz up.
constexpr int kRows = 12;
// The target level of pink and brown: an RMS of 0.3 (white's is 0.577) keeps the nearly
// Gaussian sum within [-1, 1] but for about one sample in a thousand, which is clamped.
constexpr double kColouredRms = 0.3;

// SplitMix64's output function (Steele, Lea and Flood, "Fast splittable pseudorandom number
// generators", 2014): a strong 64-bit mix, so consecutive counters give independent values.
std::uint64_t splitmix64(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// 53 bits of the hash in [-1, 1).
inline double unitValue(std::uint64_t h) { return static_cast<double>(h >> 11) * 0x1p-52 - 1.0; }

struct NoiseTables {
    std::uint64_t offset[kRows];
    double perFrame[kRows];  // 2^-k
    double pink[kRows];
    double brown[kRows];
};

const NoiseTables& noiseTables() {
    static const NoiseTables tables = [] {
        NoiseTables t{};
        // A uniform value has variance 1/3; interpolated between two, 2/9 on average.
        double pinkVariance = 0.0;
        double brownVariance = 0.0;
        for (int k = 0; k < kRows; ++k) {
            const std::uint64_t length = std::uint64_t{1} << k;
            t.offset[k] = length * static_cast<std::uint64_t>(k) / kRows;
            t.perFrame[k] = 1.0 / static_cast<double>(length);
            const double variance = k == 0 ? 1.0 / 3.0 : 2.0 / 9.0;
            const double weight = std::sqrt(static_cast<double>(length));
            pinkVariance += variance;
            brownVariance += weight * weight * variance;
            t.pink[k] = 1.0;
            t.brown[k] = weight;
        }
        for (int k = 0; k < kRows; ++k) {
            t.pink[k] *= kColouredRms / std::sqrt(pinkVariance);
            t.brown[k] *= kColouredRms / std::sqrt(brownVariance);
        }
        return t;
    }();
    return tables;
}

// The isochronic gain over one pulse cycle: full for the first 40%, a raised-cosine fall to
// 50%, silent to 90%, a raised-cosine rise back to full at the cycle's end, so phase 0 is 1.
constexpr double kPulseEdge = 0.1;
constexpr double kPulseFullUntil = 0.5 - kPulseEdge;
inline double pulseGain(double psi) {
    constexpr double kEdge = kPulseEdge;
    if (psi < kPulseFullUntil) return 1.0;
    if (psi < 0.5) return 0.5 * (1.0 + std::cos(kPi * (psi - (0.5 - kEdge)) / kEdge));
    if (psi < 1.0 - kEdge) return 0.0;
    return 0.5 * (1.0 - std::cos(kPi * (psi - (1.0 - kEdge)) / kEdge));
}

// A non-negative whole number as 64 bits, UINT64_MAX beyond.
std::uint64_t saturated(const BigInt& x) {
    std::uint64_t out = 0;
    for (std::size_t i = x.limbs.size(); i-- > 0;) {
        if (out > (UINT64_MAX - x.limbs[i]) / BigInt::kBase) return UINT64_MAX;
        out = out * BigInt::kBase + x.limbs[i];
    }
    return out;
}

// Frames at `hz` (> 0) until a pulse at `at` of its cycle completes the cycle: the first n
// with at + hz n / R >= 1.
std::uint64_t framesToCycleEnd(Turns at, const BigFraction& hz, std::uint64_t rate) {
    static const BigInt twoTo64 = BigInt::fromString("18446744073709551616");
    const Turns rest = -at;  // (1 - at) x 2^128
    const BigInt restTurns =
        BigInt(static_cast<std::uint64_t>(rest >> 64)) * twoTo64 + BigInt(static_cast<std::uint64_t>(rest));
    const BigInt top = restTurns * BigInt(rate) * hz.den;
    const BigInt bottom = hz.num.abs() * twoTo64 * twoTo64;
    return saturated((top + bottom - BigInt(1)).quotient(bottom));
}

// Counters up to this many words (a tone whose formula has a denominator of some 60 digits)
// step exactly every frame; longer ones, in practice the phi partial's, every kAnchorFrames.
constexpr std::size_t kShortWords = 8;
constexpr std::uint64_t kAnchorFrames = 64;

// A common factor of two denominators that is cheap to find: the denominator itself when both
// are the same, their gcd when one is short, else 1 (Euclid on two long ones costs more than
// the longer counter it would save).
BigInt cheapCommonFactor(const BigInt& b, const BigInt& d) {
    if (b == d) return b;
    constexpr std::size_t kShortLimbs = 4;
    if (std::min(b.limbs.size(), d.limbs.size()) <= kShortLimbs) return BigInt::gcd(b, d);
    return BigInt(1);
}

// The exact phase of a line: offset + ratio x (g0 n / R + (g1 - g0) n^2 / (2 N R)) / span,
// the rates g0, g1 in Hz, the ratio 1 or the engine's Phi. Over a common denominator
// 2 N R span lcm(b, d) for g0 = a / b and g1 = c / d; only the small factor 2 N R span is
// reduced, and the ratio scales the terms as they are: a gcd with the line's long terms (or
// Phi's 535 digits) is slow.
void planPhase(sequence_player_detail::PhasePlan& plan, double offset, const BigFraction& g0, const BigFraction& g1,
               std::uint64_t frames, std::uint64_t rate, std::uint64_t span, const BigFraction* ratio = nullptr) {
    const BigInt perSecond(rate * span);
    BigInt modulus;
    BigInt c1;
    BigInt c2;
    BigInt factor = perSecond;  // the short factor of the denominator
    if (g0.num == g1.num && g0.den == g1.den) {
        modulus = g0.den * perSecond;
        c1 = g0.num;
    } else {
        const BigInt twoN(2 * frames);
        factor = perSecond * twoN;
        const BigInt e = cheapCommonFactor(g0.den, g1.den);
        const bool one = e == BigInt(1);
        const BigInt bq = one ? g0.den : g0.den.quotient(e);
        const BigInt dq = one ? g1.den : g1.den.quotient(e);
        stopIfCancelled();
        const BigInt ad = g0.num * dq;
        modulus = g0.den * dq * factor;
        c1 = ad * twoN;
        c2 = g1.num * bq - ad;
    }
    stopIfCancelled();
    BigInt g = BigInt::gcd(c1, factor);
    if (!c2.isZero()) g = BigInt::gcd(c2, g);
    if (g != BigInt(1)) {
        modulus = modulus.quotient(g);
        c1 = c1.quotient(g);
        c2 = c2.quotient(g);
    }
    if (ratio != nullptr) {
        c1 = c1 * ratio->num;
        c2 = c2 * ratio->num;
        modulus = modulus * ratio->den;
    }
    stopIfCancelled();
    plan.used = true;
    plan.offset = offset;
    // Three conversions from decimal limbs; every other word is made from these in binary.
    plan.modulusWords = toWords(modulus, 1);
    const std::size_t n = plan.modulusWords.size();
    const Words& m = plan.modulusWords;
    const Words c2Words = toWords(floorMod(c2, modulus), n);
    plan.stepWords = toWords(floorMod(c1, modulus), n);
    addWrap<0>(plan.stepWords.data(), c2Words.data(), m.data(), n);
    plan.gliding = std::any_of(c2Words.begin(), c2Words.end(), [](std::uint64_t w) { return w != 0; });
    if (plan.gliding) plan.c2Words = c2Words;
    plan.inverseModulusLead = 1.0 / leadingWords(m.data(), n);
    plan.anchored = n > kShortWords;
    if (plan.anchored && plan.gliding) {
        // Read from the smaller of accel and modulus - accel, so a small backward step keeps its
        // precision instead of being 1 - tiny.
        const Words accel = timesSmallMod(c2Words, 2, m);
        const Words back = wordsBelow(m, accel);
        const bool backward = wordsLess(back, accel);
        const double a = leadingWords((backward ? back : accel).data(), n) * plan.inverseModulusLead;
        plan.accelValue = backward ? -a : a;
    }
}

using sequence_player_detail::Harmonics;
using sequence_player_detail::Levels;
using sequence_player_detail::LinePlan;
using sequence_player_detail::LivePhase;
using sequence_player_detail::PhasePlan;
using sequence_player_detail::ShapePlan;
using sequence_player_detail::VoiceLive;
using sequence_player_detail::VoicePlan;

// Frames a player renders in one go at most: a logarithmic glide's table of steps.
constexpr std::size_t kLogBlock = 256;

// A tone's phase in a line: linear as planPhase makes it, or, in a logarithmic glide between
// two different frequencies above zero, the sweep's closed form times the ratio over the span.
void planTone(sequence_player_detail::PhasePlan& plan, double offset, const BigFraction& g0, const BigFraction& g1,
              std::uint64_t frames, std::uint64_t rate, std::uint64_t span, const BigFraction* ratio, bool log) {
    const long double a = toLongDouble(g0);
    const long double b = toLongDouble(g1);
    if (!log || !(a > 0.0L) || !(b > 0.0L) || a == b) {
        planPhase(plan, offset, g0, g1, frames, rate, span, ratio);
        return;
    }
    const LogSweep sweep(a, b, frames, rate);
    plan.used = true;
    plan.logCurve = true;
    plan.offset = offset;
    plan.logRate = sweep.rate;
    plan.logScale = sweep.scale * (ratio != nullptr ? toLongDouble(*ratio) : 1.0L) / static_cast<long double>(span);
    plan.logSteps.resize(kLogBlock);
    for (std::size_t j = 0; j < kLogBlock; ++j) {
        plan.logSteps[j] = static_cast<double>(std::expm1(plan.logRate * static_cast<long double>(j)));
    }
}

// How far a line moves a tone's phase, in turns of its span: exact for a linear glide or a
// hold (N (g0 + g1) / (2R) cycles), from the closed form for a logarithmic one.
Turns toneTurns(const BigFraction& g0, const BigFraction& g1, std::uint64_t frames, std::uint64_t rate,
                std::uint64_t span, const BigFraction* ratio, bool log) {
    const long double a = toLongDouble(g0);
    const long double b = toLongDouble(g1);
    if (log && a > 0.0L && b > 0.0L && a != b) {
        const LogSweep sweep(a, b, frames, rate);
        long double t = sweep.cycles(frames) * (ratio != nullptr ? toLongDouble(*ratio) : 1.0L) /
                        static_cast<long double>(span);
        t -= std::floor(t);
        const long double high = std::floor(std::ldexp(t, 64));
        const long double low = std::ldexp(t, 64) - high;
        return static_cast<Turns>(static_cast<std::uint64_t>(high)) << 64 |
               static_cast<std::uint64_t>(std::ldexp(low, 64));
    }
    const BigFraction sum = BigFraction::add(g0, g1);
    const BigInt cycles = sum.num * BigInt(frames) * (ratio != nullptr ? ratio->num : BigInt(1));
    return turnsOf(cycles, sum.den * BigInt(2 * rate * span) * (ratio != nullptr ? ratio->den : BigInt(1)));
}

// What a line's voices are planned from: its tone at both ends, the binaural offsets, Phi.
struct LineTones {
    const BigFraction &f0, &f1, &d0, &d1, &phi;
    bool phiHeard;
    bool log;
};

// The chord's voices of line p: voice v at ratio r plays r times the tone, from its own turns,
// which move on by the voice's exact advance over the line.
void planVoices(LinePlan& p, const Chord& chord, std::vector<std::array<Turns, 4>>& turns, const LineTones& t,
                std::uint64_t rate) {
    if (turns.size() < chord.size()) turns.resize(chord.size());
    for (std::size_t v = chord.size(); v < turns.size(); ++v) turns[v] = {};
    if (chord.empty()) return;
    const BigFraction r0 = BigFraction::add(t.f0, t.d0);
    const BigFraction r1 = BigFraction::add(t.f1, t.d1);
    const bool binaural = !t.d0.num.isZero() || !t.d1.num.isZero();
    const auto advance = [&](Turns& tone, Turns& phiTurns, const BigFraction& g0, const BigFraction& g1,
                             const BigFraction& r) {
        tone += toneTurns(BigFraction::multiply(g0, r), BigFraction::multiply(g1, r), p.frames, rate, 2, nullptr, t.log);
        phiTurns += toneTurns(BigFraction::multiply(g0, r), BigFraction::multiply(g1, r), p.frames, rate, 1, &t.phi, t.log);
    };
    double total = 0.0;
    for (std::size_t v = 0; v < chord.size(); ++v) {
        stopIfCancelled();
        const BigFraction& r = chord[v].ratio;
        std::array<Turns, 4>& at = turns[v];
        VoicePlan plan;
        plan.weight = chord[v].weight;
        plan.ratio = toDouble(r);
        total += plan.weight;
        const BigFraction g0 = BigFraction::multiply(t.f0, r);
        const BigFraction g1 = BigFraction::multiply(t.f1, r);
        planTone(plan.left, turnsValue(at[0]), g0, g1, p.frames, rate, 2, nullptr, t.log);
        if (t.phiHeard) planTone(plan.phiLeft, turnsValue(at[1]), g0, g1, p.frames, rate, 1, &t.phi, t.log);
        const bool follows = !binaural && at[2] == at[0] && at[3] == at[1];
        if (!follows) {
            const BigFraction h0 = BigFraction::multiply(r0, r);
            const BigFraction h1 = BigFraction::multiply(r1, r);
            planTone(plan.right, turnsValue(at[2]), h0, h1, p.frames, rate, 2, nullptr, t.log);
            if (t.phiHeard) planTone(plan.phiRight, turnsValue(at[3]), h0, h1, p.frames, rate, 1, &t.phi, t.log);
        }
        advance(at[0], at[1], t.f0, t.f1, r);
        if (follows) {
            at[2] = at[0];
            at[3] = at[1];
        } else {
            advance(at[2], at[3], r0, r1, r);
        }
        p.voices.push_back(std::move(plan));
    }
    p.inverseVoiceWeight = total > 0.0 ? 1.0 / total : 0.0;
}


Levels levelsOf(const SequenceValues& v) {
    return {v.fundamental, v.octave, v.fifth, v.phi, v.volume, v.noiseLevel};
}

// An anchored counter's anchor, read as doubles.
void readAnchor(LivePhase& live, const PhasePlan& plan) {
    const std::size_t n = plan.modulusWords.size();
    const double y = leadingWords(live.value.data(), n) * plan.inverseModulusLead + plan.offset;
    live.anchor = y >= 1.0 ? y - 1.0 : y;
    live.stepValue = leadingWords(live.step.data(), n) * plan.inverseModulusLead;
}

// What the steps need beside the plan's words, from the live step: in the words reserved
// at construction, so entering a line allocates nothing.
void prepareSteps(LivePhase& live, const PhasePlan& plan) {
    const Words& m = plan.modulusWords;
    if (plan.gliding) timesSmallModInto(live.accel, plan.c2Words, 2, m, live.scratch);
    if (!plan.anchored) return;
    timesSmallModInto(live.stepBlock, live.step, kAnchorFrames, m, live.scratch);
    if (!plan.gliding) return;
    timesSmallModInto(live.accelBlock, live.accel, kAnchorFrames, m, live.scratch);
    timesSmallModInto(live.accelBlockSquared, live.accel, kAnchorFrames * kAnchorFrames, m, live.scratch);
    timesSmallModInto(live.triangle, plan.c2Words, kAnchorFrames * (kAnchorFrames - 1), m, live.scratch);
}

// The line's own advance at frame n, from the closed form in binary: seeking costs some
// passes over the words per bit of n, whatever n is.
void setPhase(LivePhase& live, const PhasePlan& plan, std::uint64_t n) {
    live.frame = n;
    live.cell = ~std::uint64_t{0};
    if (plan.logCurve) return;
    const std::size_t words = plan.modulusWords.size();
    live.value.assign(words, 0);
    live.step.assign(plan.stepWords.begin(), plan.stepWords.end());
    // An anchored counter stands at the block's start.
    const std::uint64_t since = plan.anchored ? n % kAnchorFrames : 0;
    const std::uint64_t frame = n - since;
    if (frame > 0) {
        // value = c1 f + c2 f^2 and step = c1 + c2 + 2 c2 f, with c1 = step - c2.
        const Words& m = plan.modulusWords;
        Words c1 = plan.stepWords;
        if (plan.gliding) {
            const Words minusC2 = wordsBelow(m, plan.c2Words);
            addWrap<0>(c1.data(), minusC2.data(), m.data(), words);
        }
        const Words c1f = timesSmallMod(c1, frame, m);
        live.value.assign(c1f.begin(), c1f.end());  // into the reserved words, not a new buffer
        if (plan.gliding) {
            const Words c2f = timesSmallMod(plan.c2Words, frame, m);
            const Words c2ff = timesSmallMod(c2f, frame, m);
            addWrap<0>(live.value.data(), c2ff.data(), m.data(), words);
            const Words twice = timesSmallMod(c2f, 2, m);
            addWrap<0>(live.step.data(), twice.data(), m.data(), words);
        }
    }
    prepareSteps(live, plan);
    if (plan.anchored) {
        live.sinceAnchor = since;
        readAnchor(live, plan);
    }
}

// An anchored counter's phases: exact jumps of a block of frames (value += B step +
// B (B - 1) / 2 a, step += B a), and in between anchor + j step + j (j - 1) / 2 a in doubles.
void fillAnchored(LivePhase& live, const PhasePlan& plan, double* out, std::size_t count) {
    const std::size_t n = plan.modulusWords.size();
    const std::uint64_t* modulus = plan.modulusWords.data();
    for (std::size_t i = 0; i < count; ++i) {
        if (live.sinceAnchor == kAnchorFrames) {
            addWrap<0>(live.value.data(), live.stepBlock.data(), modulus, n);
            if (plan.gliding) {
                addWrap<0>(live.value.data(), live.triangle.data(), modulus, n);
                addWrap<0>(live.stepBlock.data(), live.accelBlockSquared.data(), modulus, n);
                addWrap<0>(live.step.data(), live.accelBlock.data(), modulus, n);
            }
            readAnchor(live, plan);
            live.sinceAnchor = 0;
        }
        const double j = static_cast<double>(live.sinceAnchor);
        double y = live.anchor + j * live.stepValue + (0.5 * j * (j - 1.0)) * plan.accelValue;
        // |y| stays below 1 + B + B (B - 1) / 2 cycles (the last term a glide's), far inside
        // int64, so truncating through it takes the whole cycles off (std::floor is a call on
        // the baseline x86-64 this builds for).
        y -= static_cast<double>(static_cast<std::int64_t>(y));
        y += static_cast<double>(y < 0.0);  // without branches: cheaper than a mispredicted one
        out[i] = y - static_cast<double>(y >= 1.0);
        ++live.sinceAnchor;
    }
}

// The phase as a fraction of its span for `count` frames from here, into `out`, stepping the
// counter on: value += step, and inside a glide step += its own step, both wrapped.
template <std::size_t N>
void fillPhasesOf(LivePhase& live, const PhasePlan& plan, double* out, std::size_t count) {
    const std::size_t n = plan.modulusWords.size();
    const std::uint64_t* modulus = plan.modulusWords.data();
    const std::uint64_t* accel = live.accel.data();
    const double inverse = plan.inverseModulusLead;
    const double offset = plan.offset;
    // Local copies, so the words stay in registers instead of going through memory (which
    // `out` might alias, for all the compiler knows) on every frame.
    std::uint64_t value[N];
    std::uint64_t step[N];
    std::copy(live.value.begin(), live.value.begin() + N, value);
    std::copy(live.step.begin(), live.step.begin() + N, step);
    for (std::size_t i = 0; i < count; ++i) {
        const double y = leadingWords(value, n) * inverse + offset;
        out[i] = y - static_cast<double>(y >= 1.0);
        addWrap<N>(value, step, modulus, n);
        if (plan.gliding) addWrap<N>(step, accel, modulus, n);
    }
    std::copy(value, value + N, live.value.begin());
    std::copy(step, step + N, live.step.begin());
}

// A logarithmic glide's phases: the closed form in long double at the first frame of each
// stretch of kLogBlock frames (fixed in the line, so a seek gives what playing gives), and the
// frames of the stretch as that phase plus the local rate times expm1 of their distance.
void fillLog(LivePhase& live, const PhasePlan& plan, double* out, std::size_t count) {
    for (std::size_t j = 0; j < count; ++j, ++live.frame) {
        const std::uint64_t cell = live.frame / kLogBlock;
        if (cell != live.cell) {
            const long double e = std::expm1(plan.logRate * static_cast<long double>(cell * kLogBlock));
            long double at = plan.logScale * e;
            at -= std::floor(at);
            live.anchor = static_cast<double>(at) + plan.offset;
            live.stepValue = static_cast<double>(plan.logScale * (e + 1.0L));
            live.cell = cell;
        }
        double y = live.anchor + live.stepValue * plan.logSteps[live.frame - cell * kLogBlock];
        y -= static_cast<double>(static_cast<std::int64_t>(y));
        out[j] = y - static_cast<double>(y >= 1.0);
    }
}

void fillPhases(LivePhase& live, const PhasePlan& plan, double* out, std::size_t count) {
    if (plan.logCurve) {
        fillLog(live, plan, out, count);
        return;
    }
    if (plan.anchored) {
        fillAnchored(live, plan, out, count);
        return;
    }
    switch (plan.modulusWords.size()) {
        case 1: fillPhasesOf<1>(live, plan, out, count); break;
        case 2: fillPhasesOf<2>(live, plan, out, count); break;
        case 3: fillPhasesOf<3>(live, plan, out, count); break;
        case 4: fillPhasesOf<4>(live, plan, out, count); break;
        case 5: fillPhasesOf<5>(live, plan, out, count); break;
        case 6: fillPhasesOf<6>(live, plan, out, count); break;
        case 7: fillPhasesOf<7>(live, plan, out, count); break;
        default: fillPhasesOf<kShortWords>(live, plan, out, count); break;  // longer ones are anchored
    }
}

Levels levelsAt(const LinePlan& p, std::uint64_t n) {
    Levels lv = p.from;
    if (p.levelsGlide) {
        const double t = static_cast<double>(n) * p.inverseFrames;
        lv.fundamental += (p.to.fundamental - p.from.fundamental) * t;
        lv.octave += (p.to.octave - p.from.octave) * t;
        lv.fifth += (p.to.fifth - p.from.fifth) * t;
        lv.phi += (p.to.phi - p.from.phi) * t;
        lv.volume += (p.to.volume - p.from.volume) * t;
        lv.noiseLevel += (p.to.noiseLevel - p.from.noiseLevel) * t;
    }
    if (n < p.fadeFrames) {
        const double u = static_cast<double>(n) * p.inverseFade;
        const Levels& a = p.fadeFrom;
        lv.fundamental = a.fundamental + (lv.fundamental - a.fundamental) * u;
        lv.octave = a.octave + (lv.octave - a.octave) * u;
        lv.fifth = a.fifth + (lv.fifth - a.fifth) * u;
        lv.phi = a.phi + (lv.phi - a.phi) * u;
        lv.volume = a.volume + (lv.volume - a.volume) * u;
        lv.noiseLevel = a.noiseLevel + (lv.noiseLevel - a.noiseLevel) * u;
    }
    return lv;
}

// The partials and the noise are one mix: scaled down together when their levels add up to
// more than one, so that nothing clips; left as they are otherwise.
inline double mixScale(const Levels& lv) {
    return 1.0 / std::max(lv.fundamental + lv.octave + lv.fifth + lv.phi + lv.noiseLevel, 1.0);
}

// One channel's tone. `half` is the tone's phase over two cycles, so the fifth (3/2 of the
// tone) is exact too; one sine and cosine of the half angle give the fundamental, the octave
// and the fifth by the double- and triple-angle identities.
inline double voice(const SineGrid& grid, double half, double phiPhase, const Levels& lv, double inverseNormaliser) {
    double sh = 0.0;
    double ch = 0.0;
    sinCosCycles(grid, half, sh, ch);
    const double s = 2.0 * sh * ch;
    const double c = 1.0 - 2.0 * sh * sh;
    double sum = lv.octave * (2.0 * s * c) + lv.fundamental * s;
    if (lv.fifth != 0.0) sum += lv.fifth * (sh * (3.0 - 4.0 * sh * sh));
    if (lv.phi != 0.0) {
        double sp = 0.0;
        double cp = 0.0;
        sinCosCycles(grid, phiPhase, sp, cp);
        sum += lv.phi * sp;
    }
    return sum * inverseNormaliser;
}

// The same tone as the chosen waveform: each partial's series from sin and cos of its angle
// (the fifth's by the triple-angle identities on the half angle).
inline double shapedVoice(Waveform form, const SineGrid& grid, double half, double phiPhase, const Levels& lv,
                          double inverseNormaliser, const sequence_player_detail::Harmonics& h) {
    double sh = 0.0;
    double ch = 0.0;
    sinCosCycles(grid, half, sh, ch);
    const double s = 2.0 * sh * ch;
    const double c = 1.0 - 2.0 * sh * sh;
    double sum = 0.0;
    if (lv.octave != 0.0) sum += lv.octave * waveformValue(form, 2.0 * s * c, (c - s) * (c + s), h.octave);
    if (lv.fundamental != 0.0) sum += lv.fundamental * waveformValue(form, s, c, h.tone);
    if (lv.fifth != 0.0) {
        sum += lv.fifth * waveformValue(form, sh * (3.0 - 4.0 * sh * sh), ch * (4.0 * ch * ch - 3.0), h.fifth);
    }
    if (lv.phi != 0.0) {
        double sp = 0.0;
        double cp = 0.0;
        sinCosCycles(grid, phiPhase, sp, cp);
        sum += lv.phi * waveformValue(form, sp, cp, h.phi);
    }
    return sum * inverseNormaliser;
}

// Exact counts for a tone of f Hz at `rate`.
sequence_player_detail::Harmonics harmonicsOf(const BigFraction& f, std::uint64_t rate, const BigFraction& phi) {
    const BigInt modulus = f.den.multiply(BigInt(rate));
    return {highestHarmonic(f.num, modulus, BigInt(1), BigInt(1)), highestHarmonic(f.num, modulus, BigInt(2), BigInt(1)),
            highestHarmonic(f.num, modulus, BigInt(3), BigInt(2)), highestHarmonic(f.num, modulus, phi.num, phi.den)};
}

// Counts inside a glide at n frames of N, from the rates at its ends.
inline sequence_player_detail::Harmonics glidingHarmonics(double from, double to, double t) {
    const double cycles = from + (to - from) * t;
    constexpr double kPhiValue = 1.618033988749895;
    return {highestHarmonic(cycles), highestHarmonic(2.0 * cycles), highestHarmonic(1.5 * cycles),
            highestHarmonic(kPhiValue * cycles)};
}

bool anyPhi(const LinePlan& p) {
    return p.from.phi != 0.0 || p.to.phi != 0.0 || (p.fadeFrames > 0 && p.fadeFrom.phi != 0.0);
}

bool anyNoise(const LinePlan& p) {
    return p.from.noiseLevel != 0.0 || p.to.noiseLevel != 0.0 || (p.fadeFrames > 0 && p.fadeFrom.noiseLevel != 0.0);
}

}  // namespace

SequencePlayer::SequencePlayer(std::shared_ptr<const Sequence> sequence, std::uint64_t rate,
                               SequenceCrossfade crossfade)
    : sequence_(std::move(sequence)), rate_(rate == 0 ? 1 : rate), crossfade_(crossfade) {
    std::fill(std::begin(rowSegment_), std::end(rowSegment_), kNoSegment);
    for (int k = 0; k < kNoiseRows; ++k) rowSeed_[k] = splitmix64(kNoiseSeed + static_cast<std::uint64_t>(k));
    if (sequence_ == nullptr) return;
    buildPlans();
    // Room for the longest counter, so entering a line never allocates.
    std::size_t words = 1;
    std::size_t voices = 0;
    std::vector<LivePhase*> lives = {&toneLeft_, &phiLeft_, &toneRight_, &phiRight_, &pulse_};
    for (const LinePlan& p : plans()) {
        for (const PhasePlan* q : {&p.toneLeft, &p.phiLeft, &p.toneRight, &p.phiRight, &p.pulse}) {
            words = std::max(words, q->modulusWords.size());
        }
        voices = std::max(voices, p.voices.size());
        for (const VoicePlan& v : p.voices) {
            for (const PhasePlan* q : {&v.left, &v.phiLeft, &v.right, &v.phiRight}) {
                words = std::max(words, q->modulusWords.size());
            }
        }
    }
    voices_.resize(voices);
    voiceBlock_.assign(voices * 4 * kBlock, 0.0);
    for (VoiceLive& v : voices_) lives.insert(lives.end(), {&v.left, &v.phiLeft, &v.right, &v.phiRight});
    for (LivePhase* live : lives) {
        for (std::vector<std::uint64_t>* v : {&live->value, &live->step, &live->accel, &live->stepBlock,
                                              &live->accelBlock, &live->accelBlockSquared, &live->triangle,
                                              &live->scratch}) {
            v->reserve(words);
        }
    }
    seek(0);
}

void SequencePlayer::buildPlans() {
    const std::vector<SequenceLine>& lines = sequence_->lines;
    total_ = sequenceFrame(sequence_->end, rate_);
    const BigFraction& phi = sequence_->phiRatio;
    const BigInt twiceRate(2 * rate_);
    const std::uint64_t fadeLength =
        static_cast<std::uint64_t>(std::llround(kSequenceCrossfadeSeconds * static_cast<double>(rate_)));
    // Where each phase stands at the next line's start: the tones over two cycles (for the
    // fifth), the phi partials and the pulse over one.
    Turns toneLeft = 0, phiLeft = 0, toneRight = 0, phiRight = 0, pulse = 0;
    // The last rate of pulses that have stopped in the middle of a cycle, which they finish at
    // (0 when none is under way): the gain rises on its own edge instead of jumping to full.
    BigFraction finishing;
    // Each chord voice's turns: its tone over two cycles and its phi partial, left and right.
    // A voice goes on from where it stood while the lines keep it; a line without it resets it.
    std::vector<std::array<Turns, 4>> voiceTurns;
    std::vector<LinePlan> plans;
    plans.reserve(lines.size());
    std::vector<std::uint64_t> starts(lines.size());
    for (std::size_t k = 0; k < lines.size(); ++k) starts[k] = std::min(sequenceFrame(lines[k].start, rate_), total_);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        stopIfCancelled();
        const std::uint64_t end = k + 1 < lines.size() ? starts[k + 1] : total_;
        if (end <= starts[k]) continue;
        LinePlan p;
        p.line = k;
        p.start = starts[k];
        p.frames = end - starts[k];
        p.inverseFrames = 1.0 / static_cast<double>(p.frames);
        p.glide = lines[k].glide && k + 1 < lines.size();
        const SequenceValues& a = lines[k].values;
        const SequenceValues& b = p.glide ? lines[k + 1].values : a;
        p.from = levelsOf(a);
        p.to = levelsOf(b);
        p.colour = a.noise;
        p.levelsGlide = p.glide && (p.from.fundamental != p.to.fundamental || p.from.octave != p.to.octave ||
                                    p.from.fifth != p.to.fifth || p.from.phi != p.to.phi ||
                                    p.from.volume != p.to.volume || p.from.noiseLevel != p.to.noiseLevel);
        if (crossfade_ == SequenceCrossfade::On && !plans.empty() && !plans.back().glide && fadeLength > 0) {
            p.fadeFrom = plans.back().from;
            p.fadeFrames = std::min(fadeLength, p.frames);
            p.inverseFade = 1.0 / static_cast<double>(p.fadeFrames);
        }
        p.noise = anyNoise(p);
        const BigInt frames(p.frames);

        // The tones. A line advances N (g0 + g1) / (2R) cycles: the next line's start.
        const BigFraction f0 = withPositiveDenominator(a.frequency);
        const BigFraction f1 = withPositiveDenominator(b.frequency);
        const BigFraction d0 = withPositiveDenominator(a.binaural);
        const BigFraction d1 = withPositiveDenominator(b.binaural);
        const bool phiHeard = anyPhi(p);
        const bool log = p.glide && lines[k].curve == GlideCurve::Log;
        p.logCurve = log;
        planTone(p.toneLeft, turnsValue(toneLeft), f0, f1, p.frames, rate_, 2, nullptr, log);
        if (phiHeard) planTone(p.phiLeft, turnsValue(phiLeft), f0, f1, p.frames, rate_, 1, &phi, log);
        p.rightFollowsLeft = d0.num.isZero() && d1.num.isZero() && toneRight == toneLeft && phiRight == phiLeft;
        toneLeft += toneTurns(f0, f1, p.frames, rate_, 2, nullptr, log);
        phiLeft += toneTurns(f0, f1, p.frames, rate_, 1, &phi, log);
        if (p.rightFollowsLeft) {
            toneRight = toneLeft;
            phiRight = phiLeft;
        } else {
            const BigFraction r0 = BigFraction::add(f0, d0);
            const BigFraction r1 = BigFraction::add(f1, d1);
            planTone(p.toneRight, turnsValue(toneRight), r0, r1, p.frames, rate_, 2, nullptr, log);
            if (phiHeard) planTone(p.phiRight, turnsValue(phiRight), r0, r1, p.frames, rate_, 1, &phi, log);
            toneRight += toneTurns(r0, r1, p.frames, rate_, 2, nullptr, log);
            phiRight += toneTurns(r0, r1, p.frames, rate_, 1, &phi, log);
        }

        planVoices(p, a.chord, voiceTurns, {f0, f1, d0, d1, phi, phiHeard, log}, rate_);
        p.shape.waveform = a.waveform;
        if (p.shape.waveform != Waveform::Sine) {
            const BigFraction r0 = BigFraction::add(f0, d0);
            const BigFraction r1 = BigFraction::add(f1, d1);
            p.shape.left = harmonicsOf(f0, rate_, phi);
            p.shape.right = harmonicsOf(r0, rate_, phi);
            const double perSample = 1.0 / static_cast<double>(rate_);
            p.shape.leftFrom = toDouble(f0) * perSample;
            p.shape.leftTo = toDouble(f1) * perSample;
            p.shape.rightFrom = toDouble(r0) * perSample;
            p.shape.rightTo = toDouble(r1) * perSample;
            for (std::size_t v = 0; v < p.voices.size(); ++v) {
                const BigFraction& r = a.chord[v].ratio;
                p.voices[v].harmonicsLeft = harmonicsOf(BigFraction::multiply(f0, r), rate_, phi);
                p.voices[v].harmonicsRight = harmonicsOf(BigFraction::multiply(r0, r), rate_, phi);
            }
        }

        // The pulses go on from where the last line left them; a line at rate 0 has none (full
        // gain), once a cycle under way has finished.
        const BigFraction h0 = withPositiveDenominator(a.isochronic);
        const BigFraction h1 = withPositiveDenominator(b.isochronic);
        p.pulseFrames = p.frames;
        if (!h0.num.isZero() || !h1.num.isZero()) {
            planPhase(p.pulse, turnsValue(pulse), h0, h1, p.frames, rate_, 1);
            const BigFraction sum = BigFraction::add(h0, h1);
            pulse += turnsOf(sum.num * frames, sum.den * twiceRate);
            finishing = h1.num.isZero() ? h0 : h1;
        } else if (!finishing.num.isZero() && turnsValue(pulse) >= kPulseFullUntil) {
            planPhase(p.pulse, turnsValue(pulse), finishing, finishing, p.frames, rate_, 1);
            p.pulseFrames = std::min(p.frames, framesToCycleEnd(pulse, finishing, rate_));
            pulse += turnsOf(finishing.num * frames, finishing.den * BigInt(rate_));
        }
        if (p.pulseFrames < p.frames || (h0.num.isZero() && h1.num.isZero() && !p.pulse.used)) {
            pulse = 0;
            finishing = BigFraction();
        }
        plans.push_back(std::move(p));
    }
    plans_ = std::make_shared<const std::vector<LinePlan>>(std::move(plans));
}

std::size_t SequencePlayer::planAt(std::uint64_t frame) const {
    if (frame >= total_ || plans().empty() || frame < plans().front().start) return plans().size();
    const auto after = std::upper_bound(plans().begin(), plans().end(), frame,
                                        [](std::uint64_t f, const LinePlan& p) { return f < p.start; });
    return static_cast<std::size_t>(after - plans().begin()) - 1;
}

void SequencePlayer::enterLine(std::size_t index, std::uint64_t n) {
    current_ = index;
    n_ = n;
    const LinePlan& p = plans()[index];
    setPhase(toneLeft_, p.toneLeft, n);
    if (p.phiLeft.used) setPhase(phiLeft_, p.phiLeft, n);
    if (p.toneRight.used) setPhase(toneRight_, p.toneRight, n);
    if (p.phiRight.used) setPhase(phiRight_, p.phiRight, n);
    if (p.pulse.used) setPhase(pulse_, p.pulse, n);
    for (std::size_t v = 0; v < p.voices.size(); ++v) {
        const VoicePlan& plan = p.voices[v];
        VoiceLive& live = voices_[v];
        setPhase(live.left, plan.left, n);
        if (plan.phiLeft.used) setPhase(live.phiLeft, plan.phiLeft, n);
        if (plan.right.used) setPhase(live.right, plan.right, n);
        if (plan.phiRight.used) setPhase(live.phiRight, plan.phiRight, n);
    }
}

// The voices' phases of a block, four rows per voice: tone and phi partial, left then right.
void SequencePlayer::fillVoicePhases(const LinePlan& p, std::size_t count) {
    for (std::size_t v = 0; v < p.voices.size(); ++v) {
        const VoicePlan& plan = p.voices[v];
        VoiceLive& live = voices_[v];
        double* rows = voiceBlock_.data() + v * 4 * kBlock;
        fillPhases(live.left, plan.left, rows, count);
        if (plan.phiLeft.used) fillPhases(live.phiLeft, plan.phiLeft, rows + kBlock, count);
        if (plan.right.used) fillPhases(live.right, plan.right, rows + 2 * kBlock, count);
        if (plan.phiRight.used) fillPhases(live.phiRight, plan.phiRight, rows + 3 * kBlock, count);
    }
}

void SequencePlayer::seek(std::uint64_t frame) {
    position_ = std::min(frame, total_);
    cursor_ = position_;
    lookaheadCount_ = 0;
    const std::size_t index = planAt(position_);
    if (index < plans().size()) {
        enterLine(index, position_ - plans()[index].start);
    } else {
        current_ = plans().size();
        n_ = 0;
    }
}

// The noise of `count` frames from `frame`. Row by row over the block, each row's run within
// one segment a straight line, so the inner loops are plain multiply-adds.
void SequencePlayer::fillNoise(std::uint64_t frame, NoiseColour colour, double* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) out[i] = unitValue(splitmix64(rowSeed_[0] + frame + i));
    if (colour == NoiseColour::White) return;
    const NoiseTables& tables = noiseTables();
    const double* weight = colour == NoiseColour::Pink ? tables.pink : tables.brown;
    if (colour != rowColour_) {
        std::fill(std::begin(rowSegment_), std::end(rowSegment_), kNoSegment);
        rowColour_ = colour;
    }
    for (std::size_t i = 0; i < count; ++i) out[i] *= weight[0];
    for (int k = 1; k < kNoiseRows; ++k) {
        const std::uint64_t length = std::uint64_t{1} << k;
        std::size_t i = 0;
        while (i < count) {
            const std::uint64_t u = frame + i + tables.offset[k];
            const std::uint64_t segment = u >> k;
            if (segment != rowSegment_[k]) {
                // The row's two ends, weighted, and its slope per frame: a cache of the frame
                // alone. Moving on by one segment, the far end becomes the near one.
                const bool onByOne = rowSegment_[k] != kNoSegment && segment == rowSegment_[k] + 1;
                const double a = onByOne ? rowEnd_[k] : unitValue(splitmix64(rowSeed_[k] + segment));
                const double b = unitValue(splitmix64(rowSeed_[k] + segment + 1));
                rowSegment_[k] = segment;
                rowEnd_[k] = b;
                rowStart_[k] = weight[k] * a;
                rowSlope_[k] = weight[k] * (b - a) * tables.perFrame[k];
            }
            const std::uint64_t within = u & (length - 1);
            const std::size_t run = static_cast<std::size_t>(std::min<std::uint64_t>(count - i, length - within));
            const double start = rowStart_[k];
            const double slope = rowSlope_[k];
            // Within a row's segment (below 2^11 frames) int is wide enough, and converts in pairs.
            const int first = static_cast<int>(within);
            double* o = out + i;
            for (int r = 0; r < static_cast<int>(run); ++r) o[r] += start + slope * static_cast<double>(first + r);
            i += run;
        }
    }
    for (std::size_t i = 0; i < count; ++i) out[i] = std::clamp(out[i], -1.0, 1.0);
}

void SequencePlayer::next(float& left, float& right) {
    if (position_ >= total_) {
        left = 0.0f;
        right = 0.0f;
        return;
    }
    if (lookaheadCount_ == 0 || position_ - lookaheadFrom_ >= lookaheadCount_) {
        // One block ahead at a time, so that frame by frame costs what a block costs.
        lookaheadFrom_ = position_;
        lookaheadCount_ = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, total_ - position_));
        produce(lookahead_, lookaheadCount_);
    }
    const std::size_t i = static_cast<std::size_t>(position_ - lookaheadFrom_);
    left = lookahead_[2 * i];
    right = lookahead_[2 * i + 1];
    ++position_;
}

void SequencePlayer::render(float* interleaved, std::size_t frames) {
    std::size_t done = 0;
    // What next() has already made ahead comes first.
    if (lookaheadCount_ > 0 && position_ - lookaheadFrom_ < lookaheadCount_) {
        const std::size_t from = static_cast<std::size_t>(position_ - lookaheadFrom_);
        done = std::min(frames, lookaheadCount_ - from);
        std::copy(lookahead_ + 2 * from, lookahead_ + 2 * (from + done), interleaved);
        position_ += done;
    }
    if (done == frames) return;
    lookaheadCount_ = 0;
    produce(interleaved + 2 * done, frames - done);
    position_ = cursor_;
}

// Frames from the cursor (where the counters stand) on; silence at and after the end.
void SequencePlayer::produce(float* interleaved, std::size_t frames) {
    std::size_t done = 0;
    while (done < frames) {
        if (cursor_ >= total_) {
            std::fill(interleaved + 2 * done, interleaved + 2 * frames, 0.0f);
            return;
        }
        if (current_ >= plans().size()) {
            // Before the first line: silence up to it.
            const std::uint64_t until = plans().empty() ? total_ : plans().front().start;
            const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(frames - done, until - cursor_));
            std::fill(interleaved + 2 * done, interleaved + 2 * (done + count), 0.0f);
            cursor_ += count;
            done += count;
            if (cursor_ == until && !plans().empty()) enterLine(0, 0);
            continue;
        }
        const LinePlan& p = plans()[current_];
        const std::size_t count = static_cast<std::size_t>(
            std::min<std::uint64_t>({frames - done, p.frames - n_, static_cast<std::uint64_t>(kBlock)}));
        renderBlock(p, interleaved + 2 * done, count);
        cursor_ += count;
        n_ += count;
        done += count;
        if (n_ == p.frames) {
            if (current_ + 1 < plans().size()) {
                enterLine(current_ + 1, 0);
            } else {
                current_ = plans().size();
                n_ = 0;
            }
        }
    }
}

// Within one line: first each counter's phases for the block (short, tight loops), then the
// samples from them, which do not depend on one another.
void SequencePlayer::renderBlock(const LinePlan& p, float* out, std::size_t count) {
    fillPhases(toneLeft_, p.toneLeft, blockHalfLeft_, count);
    if (p.phiLeft.used) fillPhases(phiLeft_, p.phiLeft, blockPhiLeft_, count);
    if (!p.rightFollowsLeft) {
        fillPhases(toneRight_, p.toneRight, blockHalfRight_, count);
        if (p.phiRight.used) fillPhases(phiRight_, p.phiRight, blockPhiRight_, count);
    }
    if (p.pulse.used) fillPhases(pulse_, p.pulse, blockPulse_, count);
    if (p.noise) fillNoise(cursor_, p.colour, blockNoise_, count);
    if (!p.voices.empty()) fillVoicePhases(p, count);
    const SineGrid& grid = sineGrid();
    // Past its crossfade, a line whose levels do not glide keeps them for the whole block.
    const bool steady = !p.levelsGlide && n_ >= p.fadeFrames;
    Levels lv = p.from;
    double inverseNormaliser = mixScale(lv);
    const bool shaped = p.shape.waveform != Waveform::Sine;
    for (std::size_t i = 0; i < count; ++i) {
        if (!steady) {
            lv = levelsAt(p, n_ + i);
            inverseNormaliser = mixScale(lv);
        }
        const double phiLeft = p.phiLeft.used ? blockPhiLeft_[i] : 0.0;
        double toneLeft = 0.0;
        double toneRight = 0.0;
        if (!p.voices.empty()) {
            const double t = static_cast<double>(n_ + i) * p.inverseFrames;
            for (std::size_t v = 0; v < p.voices.size(); ++v) {
                const VoicePlan& plan = p.voices[v];
                const double* rows = voiceBlock_.data() + v * 4 * kBlock;
                const double half = rows[i];
                const double phi = plan.phiLeft.used ? rows[kBlock + i] : 0.0;
                const double halfRight = plan.right.used ? rows[2 * kBlock + i] : half;
                const double phiRight = plan.phiRight.used ? rows[3 * kBlock + i] : phi;
                double left = 0.0;
                double right = 0.0;
                if (shaped) {
                    const ShapePlan& s = p.shape;
                    const double k = plan.ratio;
                    const Harmonics hl =
                        p.glide ? glidingHarmonics(s.leftFrom * k, s.leftTo * k, t) : plan.harmonicsLeft;
                    left = shapedVoice(s.waveform, grid, half, phi, lv, inverseNormaliser, hl);
                    right = left;
                    if (plan.right.used) {
                        const Harmonics hr =
                            p.glide ? glidingHarmonics(s.rightFrom * k, s.rightTo * k, t) : plan.harmonicsRight;
                        right = shapedVoice(s.waveform, grid, halfRight, phiRight, lv, inverseNormaliser, hr);
                    }
                } else {
                    left = voice(grid, half, phi, lv, inverseNormaliser);
                    right = plan.right.used ? voice(grid, halfRight, phiRight, lv, inverseNormaliser) : left;
                }
                toneLeft += plan.weight * left;
                toneRight += plan.weight * right;
            }
            toneLeft *= p.inverseVoiceWeight;
            toneRight *= p.inverseVoiceWeight;
        } else if (shaped) {
            const double t = static_cast<double>(n_ + i) * p.inverseFrames;
            const Harmonics left = p.glide ? glidingHarmonics(p.shape.leftFrom, p.shape.leftTo, t) : p.shape.left;
            toneLeft = shapedVoice(p.shape.waveform, grid, blockHalfLeft_[i], phiLeft, lv, inverseNormaliser, left);
            toneRight = toneLeft;
            if (!p.rightFollowsLeft) {
                const double phiRight = p.phiRight.used ? blockPhiRight_[i] : 0.0;
                const Harmonics right =
                    p.glide ? glidingHarmonics(p.shape.rightFrom, p.shape.rightTo, t) : p.shape.right;
                toneRight =
                    shapedVoice(p.shape.waveform, grid, blockHalfRight_[i], phiRight, lv, inverseNormaliser, right);
            }
        } else {
            toneLeft = voice(grid, blockHalfLeft_[i], phiLeft, lv, inverseNormaliser);
            toneRight = toneLeft;
            if (!p.rightFollowsLeft) {
                const double phiRight = p.phiRight.used ? blockPhiRight_[i] : 0.0;
                toneRight = voice(grid, blockHalfRight_[i], phiRight, lv, inverseNormaliser);
            }
        }
        const double gain = p.pulse.used && n_ + i < p.pulseFrames ? pulseGain(blockPulse_[i]) : 1.0;
        const double noise = p.noise ? lv.noiseLevel * inverseNormaliser * blockNoise_[i] : 0.0;
        out[2 * i] = static_cast<float>(lv.volume * (toneLeft * gain + noise));
        out[2 * i + 1] = static_cast<float>(lv.volume * (toneRight * gain + noise));
    }
}

std::size_t SequencePlayer::lineAt(std::uint64_t frame) const {
    const std::size_t index = planAt(frame);
    if (sequence_ == nullptr) return 0;
    return index < plans().size() ? plans()[index].line : sequence_->lines.size();
}

BigFraction SequencePlayer::frequencyAt(std::uint64_t frame) const {
    const std::size_t index = planAt(frame);
    if (index >= plans().size()) return BigFraction(BigInt(0), BigInt(1));
    const LinePlan& p = plans()[index];
    const std::vector<SequenceLine>& lines = sequence_->lines;
    const BigFraction& f0 = lines[p.line].values.frequency;
    if (!p.glide) return f0;
    // f0 + (f1 - f0) n / N
    const BigFraction rise = BigFraction::subtract(lines[p.line + 1].values.frequency, f0);
    const BigFraction f =
        BigFraction::add(f0, BigFraction::multiply(rise, BigFraction(BigInt(frame - p.start), BigInt(p.frames))));
    return BigFraction::reduced(f.num, f.den);
}

std::uint64_t sequenceFrame(const BigFraction& seconds, std::uint64_t rate) {
    // Zero and below give no frames; a denominator of the other sign makes the value negative.
    if (seconds.num.isZero() || seconds.den.isZero() || seconds.num.isNegative() != seconds.den.isNegative()) {
        return 0;
    }
    return saturated(seconds.num.abs().multiply(BigInt(rate)).quotient(seconds.den.abs()));
}

}  // namespace veltrano
