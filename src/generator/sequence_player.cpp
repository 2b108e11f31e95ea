// SPDX-License-Identifier: GPL-3.0-or-later
// The sequence player: each line's exact phases (the tone, its phi partial, the binaural right
// channel, the isochronic pulse) are set up at construction and stepped per frame in short
// binary counters; the noise is a hash of the frame number. Any frame is reached directly.
#include "generator/sequence_player.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "generator/generator_state.h"

namespace veltrano {

namespace {

using Words = std::vector<std::uint64_t>;

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;

// An exact fraction in lowest terms with a positive denominator: the construction's
// bookkeeping of phases and rates.
struct Ratio {
    BigInt num;
    BigInt den{1};
};

Ratio makeRatio(BigInt num, BigInt den) {
    if (den.sign < 0) {
        num.negate();
        den.negate();
    }
    const BigInt g = BigInt::gcd(num.abs(), den);
    if (!g.isZero() && g != BigInt(1)) {
        num = num.quotient(g);
        den = den.quotient(g);
    }
    return {std::move(num), std::move(den)};
}

Ratio fromFraction(const BigFraction& f) { return makeRatio(f.num, f.den.isZero() ? BigInt(1) : f.den); }

Ratio add(const Ratio& a, const Ratio& b) { return makeRatio(a.num * b.den + b.num * a.den, a.den * b.den); }

Ratio subtract(const Ratio& a, const Ratio& b) { return makeRatio(a.num * b.den - b.num * a.den, a.den * b.den); }

Ratio multiply(const Ratio& a, const Ratio& b) { return makeRatio(a.num * b.num, a.den * b.den); }

bool equal(const Ratio& a, const Ratio& b) { return a.num == b.num && a.den == b.den; }

// x mod m in [0, m), m > 0.
BigInt floorMod(const BigInt& x, const BigInt& m) {
    BigInt r = x.remainder(m);
    if (r.sign < 0 && !r.isZero()) r.addAssign(m);
    if (r.isZero()) r.sign = 1;
    return r;
}

// a mod span in [0, span), span a whole number of cycles.
Ratio wrapRatio(const Ratio& a, const BigInt& span) { return makeRatio(floorMod(a.num, span * a.den), a.den); }

// A ratio in [0, 1) to double, from the leading limbs of its terms.
double ratioValue(const Ratio& a) {
    if (a.num.isZero()) return 0.0;
    const std::size_t k = a.den.limbs.size();
    const double r = leadingValue(a.num, k) / leadingValue(a.den, k);
    return r >= 1.0 ? std::nextafter(1.0, 0.0) : r;
}

// floor(seconds x rate), never below 0: the frame a time falls on.
std::uint64_t frameOf(const BigFraction& seconds, std::uint64_t rate) {
    if (seconds.num.sign < 0 || seconds.num.isZero() || seconds.den.isZero()) return 0;
    BigInt quotient;
    BigInt remainder;
    seconds.num.multiply(BigInt(rate)).divMod(seconds.den.abs(), quotient, remainder);
    std::uint64_t frame = 0;
    for (std::size_t i = quotient.limbs.size(); i-- > 0;) frame = frame * BigInt::kBase + quotient.limbs[i];
    return frame;
}

// A non-negative BigInt in 64-bit words, least significant first: at least `minimum` words.
Words toWords(const BigInt& x, std::size_t minimum) {
    Words out;
    const BigInt half(std::uint64_t{1} << 32);
    BigInt rest = x;
    BigInt quotient;
    BigInt piece;
    std::size_t i = 0;
    while (!rest.isZero() || out.size() < minimum) {
        rest.divMod(half, quotient, piece);
        std::uint64_t v = piece.limbs[0];
        if (piece.limbs.size() > 1) v += piece.limbs[1] * BigInt::kBase;
        if (i % 2 == 0) {
            out.push_back(v);
        } else {
            out.back() |= v << 32;
        }
        ++i;
        rest = quotient;
    }
    if (out.empty()) out.push_back(0);
    return out;
}

// The two leading words as one double, on the scale of the top word of a counter this long.
inline double leadingWords(const std::uint64_t* w, std::size_t n) {
    double v = static_cast<double>(w[n - 1]);
    if (n >= 2) v += static_cast<double>(w[n - 2]) * 0x1p-64;
    return v;
}

// x = (x + y) mod m for x, y < m.
inline void addWrap(std::uint64_t* x, const std::uint64_t* y, const std::uint64_t* m, std::size_t n) {
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t a = x[i] + y[i];
        const std::uint64_t b = a + carry;
        carry = (a < x[i] ? 1 : 0) | (b < a ? 1 : 0);
        x[i] = b;
    }
    bool reduce = carry != 0;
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
    std::uint64_t borrow = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t a = x[i];
        const std::uint64_t d = a - m[i] - borrow;
        borrow = (a < m[i] || (a == m[i] && borrow != 0)) ? 1 : 0;
        x[i] = d;
    }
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
inline double pulseGain(double psi) {
    constexpr double kEdge = 0.1;
    if (psi < 0.5 - kEdge) return 1.0;
    if (psi < 0.5) return 0.5 * (1.0 + std::cos(kPi * (psi - (0.5 - kEdge)) / kEdge));
    if (psi < 1.0 - kEdge) return 0.0;
    return 0.5 * (1.0 - std::cos(kPi * (psi - (1.0 - kEdge)) / kEdge));
}

}  // namespace

namespace {

// The exact phase of a line: offset + (g0 n / R + (g1 - g0) n^2 / (2 N R)) / span, with the
// start phase given in [0, span) cycles and the rates g0, g1 in Hz.
void planPhase(sequence_player_detail::PhasePlan& plan, const Ratio& start, const Ratio& g0, const Ratio& g1, std::uint64_t frames,
               std::uint64_t rate, std::uint64_t span) {
    const Ratio alpha = makeRatio(g0.num, g0.den * BigInt(rate) * BigInt(span));
    const Ratio beta = makeRatio(subtract(g1, g0).num,
                                 subtract(g1, g0).den * BigInt(2) * BigInt(frames) * BigInt(rate) * BigInt(span));
    const BigInt g = BigInt::gcd(alpha.den, beta.den);
    const BigInt modulus = alpha.den.quotient(g) * beta.den;
    plan.used = true;
    plan.c1 = floorMod(alpha.num * modulus.quotient(alpha.den), modulus);
    plan.c2 = floorMod(beta.num * modulus.quotient(beta.den), modulus);
    plan.modulus = modulus;
    plan.gliding = !plan.c2.isZero();
    plan.modulusWords = toWords(modulus, 1);
    const std::size_t n = plan.modulusWords.size();
    plan.stepWords = toWords(floorMod(plan.c1 + plan.c2, modulus), n);
    plan.accelWords = toWords(floorMod(plan.c2.multiplySmall(2), modulus), n);
    plan.modulusLead = leadingWords(plan.modulusWords.data(), n);
    plan.offset = ratioValue(makeRatio(start.num, start.den * BigInt(span)));
}


using sequence_player_detail::Levels;
using sequence_player_detail::LinePlan;
using sequence_player_detail::LivePhase;
using sequence_player_detail::PhasePlan;

Levels levelsOf(const SequenceValues& v) {
    return {v.fundamental, v.octave, v.fifth, v.phi, v.volume, v.noiseLevel};
}

// The line's own advance at frame n, from the closed form: seeking costs a few multiplies
// whatever n is.
void setPhase(LivePhase& live, const PhasePlan& plan, std::uint64_t n) {
    const std::size_t words = plan.modulusWords.size();
    if (n == 0) {
        live.value.assign(words, 0);
        live.step.assign(plan.stepWords.begin(), plan.stepWords.end());
        return;
    }
    const BigInt frame(n);
    const BigInt value = floorMod(plan.c1 * frame + plan.c2 * frame * frame, plan.modulus);
    const BigInt step = floorMod(plan.c1 + plan.c2 * (frame.multiplySmall(2) + BigInt(1)), plan.modulus);
    const Words v = toWords(value, words);
    const Words d = toWords(step, words);
    live.value.assign(v.begin(), v.end());
    live.step.assign(d.begin(), d.end());
}

// One frame on: value += step, and inside a glide step += its own step, both wrapped.
inline void stepPhase(LivePhase& live, const PhasePlan& plan) {
    const std::size_t n = plan.modulusWords.size();
    addWrap(live.value.data(), live.step.data(), plan.modulusWords.data(), n);
    if (plan.gliding) addWrap(live.step.data(), plan.accelWords.data(), plan.modulusWords.data(), n);
}

// The phase as a fraction of its span, in [0, 1): the line's start plus its own advance.
inline double readPhase(const LivePhase& live, const PhasePlan& plan) {
    const double x = leadingWords(live.value.data(), live.value.size()) / plan.modulusLead;
    const double y = x + plan.offset;
    return y >= 1.0 ? y - 1.0 : y;
}

Levels levelsAt(const LinePlan& p, std::uint64_t n) {
    Levels lv = p.from;
    if (p.glide) {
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

// One channel's tone. `half` is the tone's phase over two cycles, so the fifth (3/2 of the
// tone) is exact too; the octave comes from the fundamental's sine and cosine.
inline double voice(double half, double phiPhase, const Levels& lv, double normaliser) {
    double t = 2.0 * half;
    if (t >= 1.0) t -= 1.0;
    double s = 0.0;
    double c = 0.0;
    ::sincos(kTwoPi * t, &s, &c);
    double sum = lv.octave * (2.0 * s * c) + lv.fundamental * s;
    if (lv.fifth != 0.0) {
        double q = 3.0 * half;
        q -= std::floor(q);
        sum += lv.fifth * std::sin(kTwoPi * q);
    }
    if (lv.phi != 0.0) sum += lv.phi * std::sin(kTwoPi * phiPhase);
    return sum / normaliser;
}

bool anyPhi(const LinePlan& p) { return p.from.phi != 0.0 || p.to.phi != 0.0 || (p.fadeFrames > 0 && p.fadeFrom.phi != 0.0); }

bool anyNoise(const LinePlan& p) {
    return p.from.noiseLevel != 0.0 || p.to.noiseLevel != 0.0 || (p.fadeFrames > 0 && p.fadeFrom.noiseLevel != 0.0);
}

}  // namespace

SequencePlayer::SequencePlayer(std::shared_ptr<const Sequence> sequence, std::uint64_t rate,
                               SequenceCrossfade crossfade)
    : sequence_(std::move(sequence)), rate_(rate == 0 ? 1 : rate), crossfade_(crossfade) {
    std::fill(std::begin(rowSegment_), std::end(rowSegment_), ~std::uint64_t{0});
    for (int k = 0; k < kNoiseRows; ++k) rowSeed_[k] = splitmix64(kNoiseSeed + static_cast<std::uint64_t>(k));
    if (sequence_ == nullptr) return;
    buildPlans();
    // Room for the longest counter, so entering a line never allocates.
    std::size_t words = 1;
    for (const LinePlan& p : plans_) {
        for (const PhasePlan* q : {&p.toneLeft, &p.phiLeft, &p.toneRight, &p.phiRight, &p.pulse}) {
            words = std::max(words, q->modulusWords.size());
        }
    }
    for (LivePhase* live : {&toneLeft_, &phiLeft_, &toneRight_, &phiRight_, &pulse_}) {
        live->value.reserve(words);
        live->step.reserve(words);
    }
    seek(0);
}

void SequencePlayer::buildPlans() {
    const std::vector<SequenceLine>& lines = sequence_->lines;
    total_ = frameOf(sequence_->end, rate_);
    const Ratio phi = fromFraction(enginePhi());
    // Whole phases are kept modulo 2 x Phi's denominator: enough for the fifth (3/2 of the
    // tone) and for Phi times the tone, both taken modulo one cycle.
    const BigInt wrap = phi.den.multiplySmall(2);
    const BigInt one(1);
    const std::uint64_t fadeLength =
        static_cast<std::uint64_t>(std::llround(kSequenceCrossfadeSeconds * static_cast<double>(rate_)));
    Ratio left{BigInt(0), one};
    Ratio right{BigInt(0), one};
    Ratio pulse{BigInt(0), one};
    std::vector<std::uint64_t> starts(lines.size());
    for (std::size_t k = 0; k < lines.size(); ++k) starts[k] = std::min(frameOf(lines[k].start, rate_), total_);
    for (std::size_t k = 0; k < lines.size(); ++k) {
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
        if (crossfade_ == SequenceCrossfade::On && !plans_.empty() && !plans_.back().glide && fadeLength > 0) {
            p.fadeFrom = plans_.back().from;
            p.fadeFrames = std::min(fadeLength, p.frames);
            p.inverseFade = 1.0 / static_cast<double>(p.fadeFrames);
        }
        p.noise = anyNoise(p);

        const Ratio f0 = fromFraction(a.frequency);
        const Ratio f1 = fromFraction(b.frequency);
        const Ratio d0 = fromFraction(a.binaural);
        const Ratio d1 = fromFraction(b.binaural);
        const Ratio h0 = fromFraction(a.isochronic);
        const Ratio h1 = fromFraction(b.isochronic);
        const BigInt two(2);
        planPhase(p.toneLeft, wrapRatio(left, two), f0, f1, p.frames, rate_, 2);
        const bool phiHeard = anyPhi(p);
        if (phiHeard) {
            planPhase(p.phiLeft, wrapRatio(multiply(phi, left), one), multiply(phi, f0), multiply(phi, f1), p.frames,
                      rate_, 1);
        }
        p.rightFollowsLeft = d0.num.isZero() && d1.num.isZero() && equal(left, right);
        const Ratio r0 = add(f0, d0);
        const Ratio r1 = add(f1, d1);
        if (!p.rightFollowsLeft) {
            planPhase(p.toneRight, wrapRatio(right, two), r0, r1, p.frames, rate_, 2);
            if (phiHeard) {
                planPhase(p.phiRight, wrapRatio(multiply(phi, right), one), multiply(phi, r0), multiply(phi, r1),
                          p.frames, rate_, 1);
            }
        }
        if (!h0.num.isZero() || !h1.num.isZero()) planPhase(p.pulse, pulse, h0, h1, p.frames, rate_, 1);

        // Where the line ends: N (g0 + g1) / (2R) cycles on, the next line's start.
        const Ratio length = makeRatio(BigInt(p.frames), BigInt(rate_).multiplySmall(2));
        left = wrapRatio(add(left, multiply(length, add(f0, f1))), wrap);
        right = wrapRatio(add(right, multiply(length, add(r0, r1))), wrap);
        pulse = wrapRatio(add(pulse, multiply(length, add(h0, h1))), one);
        plans_.push_back(std::move(p));
    }
}

std::size_t SequencePlayer::planAt(std::uint64_t frame) const {
    if (frame >= total_ || plans_.empty() || frame < plans_.front().start) return plans_.size();
    const auto after = std::upper_bound(plans_.begin(), plans_.end(), frame,
                                        [](std::uint64_t f, const LinePlan& p) { return f < p.start; });
    return static_cast<std::size_t>(after - plans_.begin()) - 1;
}

void SequencePlayer::enterLine(std::size_t index, std::uint64_t n) {
    current_ = index;
    n_ = n;
    const LinePlan& p = plans_[index];
    setPhase(toneLeft_, p.toneLeft, n);
    if (p.phiLeft.used) setPhase(phiLeft_, p.phiLeft, n);
    if (p.toneRight.used) setPhase(toneRight_, p.toneRight, n);
    if (p.phiRight.used) setPhase(phiRight_, p.phiRight, n);
    if (p.pulse.used) setPhase(pulse_, p.pulse, n);
}

void SequencePlayer::seek(std::uint64_t frame) {
    position_ = std::min(frame, total_);
    const std::size_t index = planAt(position_);
    if (index < plans_.size()) {
        enterLine(index, position_ - plans_[index].start);
    } else {
        current_ = plans_.size();
        n_ = 0;
    }
}

double SequencePlayer::noiseAt(std::uint64_t frame, NoiseColour colour) {
    const double white = unitValue(splitmix64(rowSeed_[0] + frame));
    if (colour == NoiseColour::White) return white;
    const NoiseTables& tables = noiseTables();
    const double* weight = colour == NoiseColour::Pink ? tables.pink : tables.brown;
    double sum = weight[0] * white;
    for (int k = 1; k < kNoiseRows; ++k) {
        const std::uint64_t u = frame + tables.offset[k];
        const std::uint64_t segment = u >> k;
        if (segment != rowSegment_[k]) {
            const double a = unitValue(splitmix64(rowSeed_[k] + segment));
            const double b = unitValue(splitmix64(rowSeed_[k] + segment + 1));
            rowSegment_[k] = segment;
            rowStart_[k] = a;
            rowSlope_[k] = b - a;
        }
        const double t = static_cast<double>(u & ((std::uint64_t{1} << k) - 1)) * std::ldexp(1.0, -k);
        sum += weight[k] * (rowStart_[k] + rowSlope_[k] * t);
    }
    return std::clamp(sum, -1.0, 1.0);
}

void SequencePlayer::next(float& left, float& right) {
    left = 0.0f;
    right = 0.0f;
    if (position_ >= total_) return;
    const std::uint64_t frame = position_++;
    if (current_ >= plans_.size()) {
        if (!plans_.empty() && position_ == plans_.front().start) enterLine(0, 0);
        return;
    }
    const LinePlan& p = plans_[current_];
    const Levels lv = levelsAt(p, n_);
    const double normaliser = std::max(lv.fundamental + lv.octave + lv.fifth + lv.phi, 1.0);
    const double half = readPhase(toneLeft_, p.toneLeft);
    const double phiPhase = p.phiLeft.used ? readPhase(phiLeft_, p.phiLeft) : 0.0;
    const double toneLeft = voice(half, phiPhase, lv, normaliser);
    double toneRight = toneLeft;
    if (!p.rightFollowsLeft) {
        const double halfRight = readPhase(toneRight_, p.toneRight);
        const double phiRight = p.phiRight.used ? readPhase(phiRight_, p.phiRight) : 0.0;
        toneRight = voice(halfRight, phiRight, lv, normaliser);
    }
    const double gain = p.pulse.used ? pulseGain(readPhase(pulse_, p.pulse)) : 1.0;
    const double noise = p.noise && lv.noiseLevel != 0.0 ? lv.noiseLevel * noiseAt(frame, p.colour) : 0.0;
    left = static_cast<float>(lv.volume * (toneLeft * gain + noise));
    right = static_cast<float>(lv.volume * (toneRight * gain + noise));

    stepPhase(toneLeft_, p.toneLeft);
    if (p.phiLeft.used) stepPhase(phiLeft_, p.phiLeft);
    if (p.toneRight.used) stepPhase(toneRight_, p.toneRight);
    if (p.phiRight.used) stepPhase(phiRight_, p.phiRight);
    if (p.pulse.used) stepPhase(pulse_, p.pulse);
    if (++n_ == p.frames) {
        if (current_ + 1 < plans_.size()) {
            enterLine(current_ + 1, 0);
        } else {
            current_ = plans_.size();
            n_ = 0;
        }
    }
}

std::size_t SequencePlayer::lineAt(std::uint64_t frame) const {
    const std::size_t index = planAt(frame);
    if (sequence_ == nullptr) return 0;
    return index < plans_.size() ? plans_[index].line : sequence_->lines.size();
}

BigFraction SequencePlayer::frequencyAt(std::uint64_t frame) const {
    const std::size_t index = planAt(frame);
    if (index >= plans_.size()) return BigFraction(BigInt(0), BigInt(1));
    const LinePlan& p = plans_[index];
    const std::vector<SequenceLine>& lines = sequence_->lines;
    const Ratio f0 = fromFraction(lines[p.line].values.frequency);
    if (!p.glide) return BigFraction(f0.num, f0.den);
    const Ratio f1 = fromFraction(lines[p.line + 1].values.frequency);
    const Ratio f = add(f0, multiply(subtract(f1, f0), makeRatio(BigInt(frame - p.start), BigInt(p.frames))));
    return BigFraction(f.num, f.den);
}

}  // namespace veltrano
