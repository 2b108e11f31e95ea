// SPDX-License-Identifier: GPL-3.0-or-later
// SequencePlayer against phases computed here with exact fractions: glides, partials and
// the binaural channel, seeking, the isochronic pulse, the noise's colours and the crossfade.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "generator/generator_state.h"
#include "generator/sequence_player.h"
#include "formula/evaluate_formula.h"

namespace veltrano {
namespace {

constexpr std::uint64_t kRate = 48000;
constexpr double kTwoPi = 6.283185307179586;

BigFraction frac(std::int64_t num, std::int64_t den = 1) { return BigFraction::reduced(BigInt(num), BigInt(den)); }
BigFraction plus(const BigFraction& a, const BigFraction& b) {
    const BigFraction s = BigFraction::add(a, b);
    return BigFraction::reduced(s.num, s.den);
}
BigFraction minus(const BigFraction& a, const BigFraction& b) {
    const BigFraction s = BigFraction::subtract(a, b);
    return BigFraction::reduced(s.num, s.den);
}
BigFraction times(const BigFraction& a, const BigFraction& b) {
    const BigFraction s = BigFraction::multiply(a, b);
    return BigFraction::reduced(s.num, s.den);
}

// 432 x a rad-like ratio with a 31-digit denominator: a tone no short counter holds.
// About 432 Hz over a denominator of `digits` digits: long enough for the counters of every
// length the player keeps (per frame up to eight words, anchored beyond).
BigFraction longTone(std::int32_t digits) {
    const BigInt den = BigInt(1).multiplyPow10(digits).add(BigInt(7));
    return BigFraction::reduced(den.multiplySmall(432).add(BigInt(12345)), den);
}

BigFraction radLikeTone() {
    return BigFraction::reduced(BigInt::fromString("3141592653589793238462643383279").multiplySmall(432),
                                BigInt::fromString("3141592653589793238462643383280"));
}

// x - floor(x), as a double, for x >= 0.
double cyclesOf(const BigFraction& x) {
    BigInt q;
    BigInt r;
    x.num.divMod(x.den, q, r);
    const std::string text = BigFraction(r, x.den).toDecimalString(20);
    double v = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

SequenceLine lineAt(BigFraction start, BigFraction frequency, bool glide, SequenceValues values = {}) {
    SequenceLine line;
    line.start = std::move(start);
    values.frequency = std::move(frequency);
    line.values = values;
    line.glide = glide;
    return line;
}

std::shared_ptr<const Sequence> sequenceOf(std::vector<SequenceLine> lines, BigFraction end) {
    auto s = std::make_shared<Sequence>();
    s->lines = std::move(lines);
    s->end = std::move(end);
    s->phiRatio = enginePhi();
    return s;
}

std::vector<float> play(SequencePlayer& player, std::size_t frames) {
    std::vector<float> out(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) player.next(out[2 * i], out[2 * i + 1]);
    return out;
}

TEST(SequencePlayer, FramesAreTheFloorOfSecondsTimesRate) {
    auto big = [](const char* num, const char* den) {
        return BigFraction(BigInt::fromString(num), BigInt::fromString(den));
    };
    BigFraction negativeDenominator;  // as no constructor leaves it
    negativeDenominator.num = BigInt(1);
    negativeDenominator.den = BigInt(-2);
    struct Case {
        BigFraction seconds;
        std::uint64_t rate;
        std::uint64_t frames;
    };
    const std::vector<Case> cases = {
        {frac(1, 3), 48000, 16000},
        {frac(1, 3), 44100, 14700},
        {frac(2, 3), 44100, 29400},
        {frac(1, 3), 44101, 14700},
        {frac(2, 3), 44101, 29400},
        {frac(1, 7), 44100, 6300},
        {frac(1, 10), 44100, 4410},
        {frac(7447, 2), 44100, 164206350},
        {frac(7447, 2), 44101, 164210073},
        {frac(0), 48000, 0},
        {frac(1, 3), 1, 0},
        {frac(86400), 384000, 33177600000},
        {frac(86399999999, 1000000), 384000, 33177599999},
        {frac(-1, 2), 48000, 0},
        {negativeDenominator, 48000, 0},
        // Unreduced, as a sum of fractions may be: the same frames.
        {BigFraction(BigInt(3000), BigInt(9000)), 44100, 14700},
        // The last frame count that fits, then the bound for every count beyond.
        {big("18446744073709551614", "1"), 1, UINT64_MAX - 1},
        {big("18446744073709551615", "1"), 1, UINT64_MAX},
        {big("18446744073709551616", "1"), 1, UINT64_MAX},
        {big("1000000000000000000000000000000", "7"), 384000, UINT64_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds.num.toString() + "/" + c.seconds.den.toString() + " s at " + std::to_string(c.rate));
        EXPECT_EQ(sequenceFrame(c.seconds, c.rate), c.frames);
    }
}

// A hold at 1000/3 Hz from 0.5 s, a glide from the rad-like tone to 440 Hz over a second
// with the binaural offset gliding from 3 to 7 Hz, then 440 Hz held to 2.5 s.
struct GlideSequence {
    BigFraction f0 = radLikeTone();
    std::uint64_t s0 = 24000, s1 = 48000, s2 = 96000, end = 120000;
    BigFraction hold = frac(1000, 3);
    BigFraction f1 = frac(440);
    BigFraction d0 = frac(3), d1 = frac(7);

    std::shared_ptr<const Sequence> make(const SequenceValues& values) const {
        SequenceValues glide = values;
        glide.binaural = d0;
        SequenceValues after = values;
        after.binaural = d1;
        return sequenceOf({lineAt(frac(1, 2), hold, false, values), lineAt(frac(1), f0, true, glide),
                           lineAt(frac(2), f1, false, after)},
                          frac(5, 2));
    }

    // The whole phase at `frame` in cycles from the first line's start, exact; `offset` adds
    // the binaural glide (the right channel).
    BigFraction phase(std::uint64_t frame, bool offset) const {
        const BigFraction g0 = offset ? plus(f0, d0) : f0;
        const BigFraction g1 = offset ? plus(f1, d1) : f1;
        const BigFraction n = BigFraction(BigInt(frame), BigInt(1));
        auto over = [&](const BigFraction& x) { return BigFraction::reduced(x.num, x.den.multiply(BigInt(kRate))); };
        if (frame < s1) return over(times(hold, minus(n, frac(s0))));
        const BigFraction atGlide = over(times(hold, frac(s1 - s0)));
        const BigFraction bigN = frac(s2 - s1);
        if (frame < s2) {
            const BigFraction k = minus(n, frac(s1));
            // f0 k / R + (f1 - f0) k^2 / (2 N R)
            const BigFraction rise = times(minus(g1, g0), times(k, k));
            const BigFraction quad = BigFraction::reduced(rise.num, rise.den.multiply(BigInt(2 * (s2 - s1) * kRate)));
            return plus(atGlide, plus(over(times(g0, k)), quad));
        }
        // The glide ends N (f0 + f1) / (2R) on, where the held line takes over.
        const BigFraction sum = times(bigN, plus(g0, g1));
        const BigFraction atHold = plus(atGlide, BigFraction::reduced(sum.num, sum.den.multiply(BigInt(2 * kRate))));
        return plus(atHold, over(times(g1, minus(n, frac(s2)))));
    }
};

// Every partial alone, on both channels, at frames around each line's boundaries.
void expectPartialsFollow(const GlideSequence& g) {
    struct Case {
        const char* name;
        float SequenceValues::*weight;
        BigFraction ratio;
    };
    const std::vector<Case> cases = {
        {"fundamental", &SequenceValues::fundamental, frac(1)},
        {"octave", &SequenceValues::octave, frac(2)},
        {"fifth", &SequenceValues::fifth, frac(3, 2)},
        {"phi", &SequenceValues::phi, enginePhi()},
    };
    const std::vector<std::uint64_t> frames = {0,     1,     23999, 24000, 24001, 47999, 48000, 48001, 60017,
                                               71999, 95998, 95999, 96000, 96001, 110000, 119999};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SequenceValues values;
        values.fundamental = 0.0f;
        values.*c.weight = 1.0f;
        SequencePlayer player(g.make(values), kRate, SequenceCrossfade::Off);
        ASSERT_EQ(player.totalFrames(), g.end);
        const std::vector<float> out = play(player, g.end);
        for (const std::uint64_t frame : frames) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            const float left = out[2 * frame];
            const float right = out[2 * frame + 1];
            if (frame < g.s0) {
                EXPECT_EQ(left, 0.0f);
                EXPECT_EQ(right, 0.0f);
                continue;
            }
            const double l = std::sin(kTwoPi * cyclesOf(times(c.ratio, g.phase(frame, false))));
            const double r = std::sin(kTwoPi * cyclesOf(times(c.ratio, g.phase(frame, frame >= g.s1))));
            EXPECT_NEAR(left, l, 3e-7);
            EXPECT_NEAR(right, r, 3e-7);
        }
        EXPECT_TRUE(player.finished());
        float left = 1.0f;
        float right = 1.0f;
        player.next(left, right);
        EXPECT_EQ(left, 0.0f);
        EXPECT_EQ(right, 0.0f);
        EXPECT_EQ(player.position(), g.end);
    }
}

TEST(SequencePlayer, PartialsFollowTheExactPhaseThroughAGlide) {
    // The rad-like tone (three-word counters), then 100 and 200 digits (six words, and past
    // eight: the tone's own counter anchored too), the last gliding down, binaural offset too.
    for (const std::int32_t digits : {0, 100, 200}) {
        SCOPED_TRACE("tone denominator digits " + std::to_string(digits));
        GlideSequence g;
        if (digits > 0) g.f0 = longTone(digits);
        if (digits == 200) {
            g.f1 = frac(220);
            g.d1 = frac(1);
        }
        expectPartialsFollow(g);
    }
}

TEST(SequencePlayer, FrequencyAndLineFollowTheFrames) {
    const GlideSequence g;
    // A line that starts on the same frame as the next one sounds for no frame at all.
    std::vector<SequenceLine> lines = g.make({})->lines;
    lines[1].start = frac(100001, 100000);
    lines.insert(lines.begin() + 1, lineAt(frac(1), frac(999), false));
    SequencePlayer player(sequenceOf(lines, frac(5, 2)), kRate, SequenceCrossfade::Off);
    const BigFraction rise = minus(g.f1, g.f0);
    const BigFraction slope = BigFraction::reduced(rise.num, rise.den.multiply(BigInt(48000)));  // per frame
    struct Case {
        std::uint64_t frame;
        std::size_t line;
        BigFraction frequency;
    };
    const std::vector<Case> cases = {
        {0, 4, frac(0)},
        {23999, 4, frac(0)},
        {24000, 0, g.hold},
        {47999, 0, g.hold},
        {48000, 2, g.f0},
        {48001, 2, plus(g.f0, slope)},
        {95999, 2, plus(g.f0, times(slope, frac(47999)))},
        {96000, 3, g.f1},
        {119999, 3, g.f1},
        {120000, 4, frac(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("frame " + std::to_string(c.frame));
        EXPECT_EQ(player.lineAt(c.frame), c.line);
        const BigFraction f = player.frequencyAt(c.frame);
        const BigFraction expected = BigFraction::reduced(c.frequency.num, c.frequency.den);
        EXPECT_EQ(BigFraction::reduced(f.num, f.den).num.toString(), expected.num.toString());
        EXPECT_EQ(BigFraction::reduced(f.num, f.den).den.toString(), expected.den.toString());
    }
}

// Everything at once: partials, a gliding binaural offset, gliding pulses, noise that changes
// colour, and a crossfade.
// With `voices`, the same lines with a logarithmic glide, waveforms and a chord.
std::shared_ptr<const Sequence> busySequence(bool voices = false) {
    SequenceValues a;
    a.octave = 0.5f;
    a.fifth = 0.3f;
    a.phi = 0.2f;
    a.binaural = frac(4);
    a.isochronic = frac(10, 3);
    a.noise = NoiseColour::Pink;
    a.noiseLevel = 0.2f;
    SequenceValues b = a;
    b.binaural = frac(9, 2);
    b.isochronic = frac(7);
    b.noise = NoiseColour::Brown;
    b.volume = 0.6f;
    b.phi = 0.0f;
    SequenceValues c = b;
    c.noise = NoiseColour::White;
    c.isochronic = frac(0);
    c.noiseLevel = 0.1f;
    std::vector<SequenceLine> lines = {lineAt(frac(1, 10), radLikeTone(), true, a), lineAt(frac(7, 10), frac(440), false, b),
                                       lineAt(frac(9, 10), frac(1331, 3), true, c), lineAt(frac(6, 5), frac(220), false, b)};
    if (voices) {
        // A logarithmic glide, a band-limited waveform and a chord, whose voices go on into
        // the next line.
        lines[0].curve = GlideCurve::Log;
        lines[2].curve = GlideCurve::Log;
        lines[1].values.waveform = Waveform::Square;
        for (std::size_t k : {2, 3}) {
            lines[k].values.chord = {ChordVoice{frac(1), 1.0f, false, "1"}, ChordVoice{frac(5, 4), 0.5f, false, "5/4"}};
            lines[k].values.waveform = Waveform::Triangle;
        }
    }
    return sequenceOf(std::move(lines), frac(3, 2));
}

TEST(SequencePlayer, SeekingGivesTheSamplesPlayingGives) {
    for (const bool voices : {false, true})
    for (const SequenceCrossfade crossfade : {SequenceCrossfade::Off, SequenceCrossfade::On}) {
        SCOPED_TRACE(crossfade == SequenceCrossfade::On ? "crossfade" : "no crossfade");
        SCOPED_TRACE(voices ? "log glides, waveforms, chord" : "sines");
        SequencePlayer whole(busySequence(voices), kRate, crossfade);
        const std::size_t total = whole.totalFrames();
        ASSERT_EQ(total, 72000u);
        const std::vector<float> all = play(whole, total);
        // Before the first line, inside glides, on both sides of each boundary, the last frame.
        const std::vector<std::uint64_t> starts = {0,     4799,  4800,  4801,  19999, 33599, 33600, 33601,
                                                   43199, 43200, 43210, 57599, 57600, 57601, 71000, 71999};
        for (const std::uint64_t start : starts) {
            SCOPED_TRACE("seek to " + std::to_string(start));
            // A player that has played elsewhere first, so no cache of its own helps it.
            SequencePlayer player(busySequence(voices), kRate, crossfade);
            player.seek(total);
            player.seek((start + total / 3) % total);
            play(player, 300);
            player.seek(start);
            const std::size_t count = std::min<std::size_t>(1000, total - start);
            const std::vector<float> part = play(player, count);
            ASSERT_EQ(std::memcmp(part.data(), all.data() + 2 * start, part.size() * sizeof(float)), 0);
        }
        // Two players, one per half, give the whole bytes for bytes.
        SequencePlayer first(busySequence(voices), kRate, crossfade);
        SequencePlayer second(busySequence(voices), kRate, crossfade);
        second.seek(total / 2);
        std::vector<float> halves = play(first, total / 2);
        const std::vector<float> rest = play(second, total - total / 2);
        halves.insert(halves.end(), rest.begin(), rest.end());
        EXPECT_EQ(std::memcmp(halves.data(), all.data(), all.size() * sizeof(float)), 0);
        // render() in uneven chunks, mixed with next(), gives the same bytes too.
        SequencePlayer chunked(busySequence(voices), kRate, crossfade);
        std::vector<float> pieces;
        const std::vector<std::size_t> sizes = {1, 7, 64, 65, 1000, 3, 129};
        for (std::size_t k = 0; chunked.position() < total; ++k) {
            const std::size_t size = std::min<std::size_t>(sizes[k % sizes.size()], total - chunked.position());
            std::vector<float> piece(2 * size);
            if (k % 3 == 2) {
                for (std::size_t i = 0; i < size; ++i) chunked.next(piece[2 * i], piece[2 * i + 1]);
            } else {
                chunked.render(piece.data(), size);
            }
            pieces.insert(pieces.end(), piece.begin(), piece.end());
        }
        ASSERT_EQ(pieces.size(), all.size());
        EXPECT_EQ(std::memcmp(pieces.data(), all.data(), all.size() * sizeof(float)), 0);
        // The two channels really differ (binaural) and the noise really sounds.
        EXPECT_NE(all[2 * 10000], all[2 * 10000 + 1]);
    }
}

TEST(SequencePlayer, IsochronicPulsesOpenAndCloseOnTheirFrames) {
    // 4 pulses a second at 48 kHz: a cycle of 12000 frames, full to 4800, falling to 6000,
    // silent to 10800, rising to 12000. The tone (1001 Hz) is computed here to read the gain.
    // The second line (from frame 30000, in the silent half of a cycle) carries the pulses
    // on where they are.
    SequenceValues values;
    values.isochronic = frac(4);
    SequencePlayer player(sequenceOf({lineAt(frac(0), frac(1001), false, values),
                                      lineAt(frac(5, 8), frac(1001), false, values)},
                                     frac(1)),
                          kRate, SequenceCrossfade::Off);
    const std::vector<float> out = play(player, kRate);
    enum class Gain { Full, Half, Silent, Between };
    struct Case {
        std::uint64_t frame;
        Gain gain;
    };
    const std::vector<Case> cases = {
        {1, Gain::Full},      {4800, Gain::Full},      {4801, Gain::Between}, {5400, Gain::Half},
        {5999, Gain::Between}, {6000, Gain::Silent},   {8000, Gain::Silent},  {10800, Gain::Silent},
        {10801, Gain::Between}, {11400, Gain::Half},   {11999, Gain::Between}, {12000, Gain::Full},
        {16800, Gain::Full},  {17400, Gain::Half},     {18000, Gain::Silent},  {29999, Gain::Between},
        {30000, Gain::Silent}, {33000, Gain::Silent},  {35400, Gain::Half},    {36000, Gain::Full},
        {40000, Gain::Full},  {41400, Gain::Half},     {44000, Gain::Silent},  {47999, Gain::Between},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("frame " + std::to_string(c.frame));
        const double tone = std::sin(kTwoPi * static_cast<double>((1001 * c.frame) % kRate) / kRate);
        const double gain = out[2 * c.frame] / tone;
        EXPECT_EQ(out[2 * c.frame], out[2 * c.frame + 1]);
        switch (c.gain) {
            case Gain::Full: EXPECT_NEAR(gain, 1.0, 1e-6); break;
            case Gain::Half: EXPECT_NEAR(gain, 0.5, 1e-5); break;
            case Gain::Silent: EXPECT_EQ(out[2 * c.frame], 0.0f); break;
            case Gain::Between:
                // One frame into an edge of 1200 the gain is 1 - 1.7e-6 (or 1.7e-6).
                EXPECT_GT(gain, 1e-7);
                EXPECT_LT(gain, 1.0 - 1e-7);
                break;
        }
    }
}

TEST(SequencePlayer, PulsesCarryOnWithoutAJumpWhereLinesChange) {
    // A 50 Hz tone under pulses, the lines changing where the pulse is silent and the tone at
    // its peak (t = k + 0.25 cycles). No step between two frames may exceed the tone's own
    // (2 pi 50 / R) plus the steepest pulse edge's: a raised cosine over a tenth of a cycle,
    // pi / (2 x 0.1) x h / R at h pulses a second.
    auto pulses = [](std::int64_t hz) {
        SequenceValues v;
        v.isochronic = frac(hz);
        return v;
    };
    const BigFraction tone = frac(50);
    struct Case {
        const char* name;
        std::vector<SequenceLine> lines;
        BigFraction end;
        double fastest;  // pulses a second
    };
    const std::vector<Case> cases = {
        {"4 Hz, then 7 Hz in the silence",
         {lineAt(frac(0), tone, false, pulses(4)), lineAt(frac(131, 200), tone, false, pulses(7))},
         frac(3, 2), 7},
        {"4 Hz, then none in the silence",
         {lineAt(frac(0), tone, false, pulses(4)), lineAt(frac(131, 200), tone, false, pulses(0))},
         frac(3, 2), 4},
        {"none, then 4 Hz",
         {lineAt(frac(0), tone, false, pulses(0)), lineAt(frac(61, 200), tone, false, pulses(4))}, frac(1), 4},
        {"4 Hz, none for less than the cycle takes to end, 4 Hz",
         {lineAt(frac(0), tone, false, pulses(4)), lineAt(frac(131, 200), tone, false, pulses(0)),
          lineAt(frac(141, 200), tone, false, pulses(4))},
         frac(3, 2), 4},
        {"a glide from 4 Hz to none, then none",
         {lineAt(frac(0), tone, true, pulses(4)), lineAt(frac(161, 200), tone, false, pulses(0))}, frac(3, 2),
         4},
        {"a glide from 2 to 8 Hz, then 8 Hz",
         {lineAt(frac(0), tone, true, pulses(2)), lineAt(frac(101, 200), tone, false, pulses(8))}, frac(1), 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SequencePlayer player(sequenceOf(c.lines, c.end), kRate, SequenceCrossfade::Off);
        const std::vector<float> out = play(player, player.totalFrames());
        const double bound = kTwoPi * 50.0 / kRate + 3.141592653589793 / 0.2 * c.fastest / kRate + 1e-6;
        double largest = 0.0;
        std::size_t at = 0;
        for (std::size_t i = 1; i < player.totalFrames(); ++i) {
            const double step = std::fabs(static_cast<double>(out[2 * i]) - out[2 * (i - 1)]);
            if (step > largest) {
                largest = step;
                at = i;
            }
        }
        EXPECT_LE(largest, bound) << "at frame " << at;
        // The pulses are still heard: some frames are silent.
        EXPECT_NE(std::count(out.begin(), out.end(), 0.0f), 0);
    }
}

TEST(SequencePlayer, NoiseIsPartOfTheMixThatIsScaledDown) {
    // The same line with the tone alone and with the noise alone, then both: levels that add
    // up to one or less are heard as they are, more are scaled down together, never past full.
    struct Case {
        float fundamental, octave, noise;
        NoiseColour colour;
        double scale;  // of tone + noise
    };
    const std::vector<Case> cases = {
        {0.5f, 0.0f, 0.5f, NoiseColour::White, 1.0},
        {0.6f, 0.0f, 0.2f, NoiseColour::Pink, 1.0},
        {1.0f, 0.0f, 1.0f, NoiseColour::White, 0.5},
        {1.0f, 1.0f, 1.0f, NoiseColour::Brown, 1.0 / 3.0},
    };
    constexpr std::size_t kFrames = 48000;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fundamental) + " + " + std::to_string(c.octave) + " + noise " +
                     std::to_string(c.noise));
        auto render = [&](float fundamental, float octave, float noise) {
            SequenceValues v;
            v.fundamental = fundamental;
            v.octave = octave;
            v.noise = c.colour;
            v.noiseLevel = noise;
            SequencePlayer player(sequenceOf({lineAt(frac(0), frac(1001), false, v)}, frac(1)), kRate,
                                  SequenceCrossfade::Off);
            return play(player, kFrames);
        };
        // Alone, each is below one, so neither is scaled.
        const double toneShare = std::max(1.0, static_cast<double>(c.fundamental) + c.octave);
        const std::vector<float> toneAlone = render(c.fundamental, c.octave, 0.0f);
        const std::vector<float> noiseAlone = render(0.0f, 0.0f, c.noise);
        const std::vector<float> both = render(c.fundamental, c.octave, c.noise);
        double peak = 0.0;
        for (std::size_t i = 0; i < 2 * kFrames; ++i) {
            const double expected = (toneAlone[i] * toneShare + noiseAlone[i]) * c.scale;
            ASSERT_NEAR(both[i], expected, 1e-6) << "sample " << i;
            peak = std::max(peak, std::fabs(static_cast<double>(both[i])));
        }
        EXPECT_LE(peak, 1.0);
    }
}

// Lines gliding between two tones over different denominators of some 4000 digits, with the
// phi partial and a binaural offset: each line takes milliseconds to set up, the whole file
// minutes. Uncancelled, the test below would run into its time limit instead of passing.
std::shared_ptr<const Sequence> slowToSetUp() {
    const BigInt a = BigInt(1).multiplyPow10(4000).add(BigInt(7));
    const BigInt b = BigInt(1).multiplyPow10(4001).add(BigInt(9));
    const BigFraction overA(a.multiplySmall(440).add(BigInt(1)), a);
    const BigFraction overB(b.multiplySmall(440).add(BigInt(1)), b);
    SequenceValues v;
    v.phi = 1.0f;
    v.binaural = frac(3, 10);
    constexpr std::int64_t kLines = 10000;
    std::vector<SequenceLine> lines;
    for (std::int64_t k = 0; k < kLines; ++k) lines.push_back(lineAt(frac(k, 10), k % 2 == 0 ? overA : overB, k + 1 < kLines, v));
    return sequenceOf(std::move(lines), frac(kLines, 10));
}

TEST(SequencePlayer, SetupEndsWhenItsLoadIsCancelled) {
    const auto sequence = slowToSetUp();
    for (const bool early : {true, false}) {
        SCOPED_TRACE(early ? "cancelled before the setup" : "cancelled during the setup");
        std::atomic<bool> cancel{early};
        bool cancelled = false;
        std::thread load([&] {
            const WorkCancelScope scope(cancel);
            try {
                const SequencePlayer player(sequence, kRate, SequenceCrossfade::Off);
            } catch (const WorkCancelled&) {
                cancelled = true;
            }
        });
        if (!early) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            cancel = true;
        }
        load.join();
        EXPECT_TRUE(cancelled);
    }
}

// In-place radix-2 FFT (iterative Cooley-Tukey), enough for the periodogram below.
void fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -kTwoPi / static_cast<double>(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> wk = 1.0;
            for (std::size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k];
                const std::complex<double> v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                wk *= w;
            }
        }
    }
}

TEST(SequencePlayer, NoiseIsRepeatableAndHasItsColour) {
    // Octave bands of a Hann-windowed periodogram averaged over 48 segments of 8192 frames:
    // 23-47 Hz up to 6-12 kHz. The lowest band averages 4 bins x 48 segments, about 0.4 dB
    // of scatter (measured: every band within 0.5 dB of its fitted line, slopes 0.05, -3.13 and
    // -6.03), so a fitted slope within 0.5 dB/octave and each band within 1 dB of the line
    // tell a colour from its neighbours (3 dB/octave away) and catch a bend anywhere in the range.
    constexpr std::size_t kSize = 8192;
    constexpr std::size_t kSegments = 48;
    struct Case {
        NoiseColour colour;
        double slope;  // dB per octave
    };
    const std::vector<Case> cases = {
        {NoiseColour::White, 0.0}, {NoiseColour::Pink, -3.01}, {NoiseColour::Brown, -6.02}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.colour));
        SequenceValues values;
        values.fundamental = 0.0f;
        values.noise = c.colour;
        values.noiseLevel = 1.0f;
        const auto sequence = sequenceOf({lineAt(frac(0), frac(440), false, values)}, frac(10));
        SequencePlayer player(sequence, kRate, SequenceCrossfade::Off);
        SequencePlayer again(sequence, kRate, SequenceCrossfade::Off);
        const std::vector<float> out = play(player, kSize * kSegments);
        const std::vector<float> repeat = play(again, kSize * kSegments);
        ASSERT_EQ(std::memcmp(out.data(), repeat.data(), out.size() * sizeof(float)), 0);

        double sumSquares = 0.0;
        std::vector<double> power(kSize / 2, 0.0);
        std::vector<std::complex<double>> buffer(kSize);
        for (std::size_t s = 0; s < kSegments; ++s) {
            for (std::size_t i = 0; i < kSize; ++i) {
                const double x = out[2 * (s * kSize + i)];
                EXPECT_EQ(out[2 * (s * kSize + i)], out[2 * (s * kSize + i) + 1]);
                ASSERT_LE(std::fabs(x), 1.0);
                sumSquares += x * x;
                const double hann = 0.5 - 0.5 * std::cos(kTwoPi * static_cast<double>(i) / kSize);
                buffer[i] = x * hann;
            }
            fft(buffer);
            for (std::size_t k = 0; k < kSize / 2; ++k) power[k] += std::norm(buffer[k]);
        }
        const double rms = std::sqrt(sumSquares / static_cast<double>(kSize * kSegments));
        EXPECT_GT(rms, 0.25);
        EXPECT_LT(rms, 0.6);
        std::vector<double> db;
        for (std::size_t lo = 4; lo < kSize / 4; lo *= 2) {
            double sum = 0.0;
            for (std::size_t k = lo; k < 2 * lo; ++k) sum += power[k];
            db.push_back(10.0 * std::log10(sum / static_cast<double>(lo)));
        }
        const double count = static_cast<double>(db.size());
        double mx = 0.0, my = 0.0;
        for (std::size_t i = 0; i < db.size(); ++i) {
            mx += static_cast<double>(i) / count;
            my += db[i] / count;
        }
        double sxy = 0.0, sxx = 0.0;
        for (std::size_t i = 0; i < db.size(); ++i) {
            sxy += (static_cast<double>(i) - mx) * (db[i] - my);
            sxx += (static_cast<double>(i) - mx) * (static_cast<double>(i) - mx);
        }
        const double slope = sxy / sxx;
        EXPECT_NEAR(slope, c.slope, 0.5);
        for (std::size_t i = 0; i < db.size(); ++i) {
            SCOPED_TRACE("band " + std::to_string(i));
            EXPECT_NEAR(db[i], my + slope * (static_cast<double>(i) - mx), 1.0);
        }
    }
}

TEST(SequencePlayer, CrossfadeHandsHeldLevelsOver) {
    // 1001 Hz throughout, volume 1 then 0.5 from 0.1 s (frame 4800); the crossfade lasts
    // round(0.005 x 48000) = 240 frames from the boundary. The gain is read against the tone.
    struct Case {
        SequenceCrossfade crossfade;
        bool glide;
        std::uint64_t frame;
        double volume;
    };
    const double glideLast = 1.0 - 0.5 * 4799.0 / 4800.0;
    const std::vector<Case> cases = {
        {SequenceCrossfade::Off, false, 4799, 1.0}, {SequenceCrossfade::Off, false, 4800, 0.5},
        {SequenceCrossfade::Off, false, 4801, 0.5}, {SequenceCrossfade::On, false, 4799, 1.0},
        {SequenceCrossfade::On, false, 4800, 1.0},  {SequenceCrossfade::On, false, 4860, 0.875},
        {SequenceCrossfade::On, false, 4920, 0.75}, {SequenceCrossfade::On, false, 5039, 0.5 + 0.5 / 240},
        {SequenceCrossfade::On, false, 5040, 0.5},  {SequenceCrossfade::On, true, 2400, 0.75},
        {SequenceCrossfade::On, true, 4799, glideLast}, {SequenceCrossfade::On, true, 4800, 0.5},
        {SequenceCrossfade::Off, true, 4799, glideLast}, {SequenceCrossfade::Off, true, 4800, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("frame " + std::to_string(c.frame) + (c.glide ? " glide" : "") +
                     (c.crossfade == SequenceCrossfade::On ? " crossfade" : ""));
        SequenceValues loud;
        SequenceValues soft;
        soft.volume = 0.5f;
        SequencePlayer player(
            sequenceOf({lineAt(frac(0), frac(1001), c.glide, loud), lineAt(frac(1, 10), frac(1001), false, soft)},
                       frac(1, 5)),
            kRate, c.crossfade);
        player.seek(c.frame);
        float left = 0.0f;
        float right = 0.0f;
        player.next(left, right);
        const double tone = std::sin(kTwoPi * static_cast<double>((1001 * c.frame) % kRate) / kRate);
        ASSERT_GT(std::fabs(tone), 0.1);
        EXPECT_NEAR(left / tone, c.volume, 1e-5);
    }
}

TEST(SequencePlayer, CrossfadeMovesTheNoiseLevelToo) {
    // No tone, white noise at level 0.4 then 0.2 from frame 4800; the noise itself (a function
    // of the frame alone) comes from a player at level 1.
    SequenceValues full;
    full.fundamental = 0.0f;
    full.noiseLevel = 1.0f;
    SequencePlayer reference(sequenceOf({lineAt(frac(0), frac(1001), false, full)}, frac(1, 5)), kRate,
                             SequenceCrossfade::Off);
    const std::vector<float> noise = play(reference, 9600);
    SequenceValues first = full;
    first.noiseLevel = 0.4f;
    SequenceValues second = full;
    second.noiseLevel = 0.2f;
    struct Case {
        SequenceCrossfade crossfade;
        std::uint64_t frame;
        double level;
    };
    const std::vector<Case> cases = {
        {SequenceCrossfade::Off, 4799, 0.4}, {SequenceCrossfade::Off, 4800, 0.2}, {SequenceCrossfade::On, 4800, 0.4},
        {SequenceCrossfade::On, 4920, 0.3},  {SequenceCrossfade::On, 5040, 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("frame " + std::to_string(c.frame) + (c.crossfade == SequenceCrossfade::On ? " crossfade" : ""));
        SequencePlayer player(
            sequenceOf({lineAt(frac(0), frac(1001), false, first), lineAt(frac(1, 10), frac(1001), false, second)},
                       frac(1, 5)),
            kRate, c.crossfade);
        player.seek(c.frame);
        float left = 0.0f;
        float right = 0.0f;
        player.next(left, right);
        EXPECT_EQ(left, right);
        ASSERT_GT(std::fabs(noise[2 * c.frame]), 0.05f);
        EXPECT_NEAR(left / noise[2 * c.frame], c.level, 1e-5);
    }
}

}  // namespace
}  // namespace veltrano
