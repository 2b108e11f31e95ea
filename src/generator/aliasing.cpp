// SPDX-License-Identifier: GPL-3.0-or-later
// Aliasing warnings: every part of a tone is checked exactly (big fractions), so a partial
// just past half the rate is caught as surely as one far beyond it.
#include "generator/aliasing.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "generator/generator_state.h"
#include "generator/sequence.h"

namespace veltrano {

namespace {

// A frequency as a short text: at most two decimals, cut, without trailing zeros.
std::string hzText(const BigInt& num, const BigInt& den) {
    std::string text = BigFraction(num, den).toDecimalString(2);
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    return text;
}

// `part` is what the warning names before the frequency ("l'ottava"); empty for the tone itself.
std::string foldWarning(const BigInt& num, const BigInt& den, std::uint64_t rate, const std::string& part) {
    if (den.isZero() || rate == 0) return {};
    const BigInt magnitude = num.abs();
    const BigInt denominator = den.abs();
    const BigInt modulus = denominator.multiply(BigInt(rate));
    if (magnitude.multiplySmall(2).compare(modulus) <= 0) return {};
    // The samples of f and of f - k x rate are the same, and so are those of g and -g.
    const BigInt folded = magnitude.remainder(modulus);
    const BigInt other = modulus.subtract(folded);
    const BigInt& heard = folded.compare(other) <= 0 ? folded : other;
    const std::string hz = hzText(magnitude, denominator) + " Hz";
    return "Attenzione: " + (part.empty() ? hz : part + " (" + hz + ")") + " supera metà del campionamento (" +
           hzText(BigInt(rate), BigInt(2)) + " Hz): si sente " + hzText(heard, denominator) + " Hz.";
}

// A float's exact value as a fraction: mantissa over a power of two.
BigFraction exactFraction(float value) {
    int exponent = 0;
    const double mantissa = std::frexp(static_cast<double>(value), &exponent);
    constexpr int kBits = 24;
    BigInt num(static_cast<std::int64_t>(std::ldexp(mantissa, kBits)));
    BigInt den(1);
    for (int shift = exponent - kBits; shift > 0; --shift) num = num.multiplySmall(2);
    for (int shift = exponent - kBits; shift < 0; ++shift) den = den.multiplySmall(2);
    return BigFraction::reduced(num, den);
}

// `whole` names the tone itself ("" on the left channel), `of` follows a partial's name.
void warnChannel(const BigFraction& f, const SoundingTone& tone, std::uint64_t rate, const std::string& whole,
                 const std::string& of, std::vector<std::string>& out) {
    struct Part {
        float weight;
        const char* name;
        BigInt ratioNum, ratioDen;
    };
    const BigFraction& phi = tone.phiRatio;
    const Part parts[] = {
        {tone.fundamental, "", BigInt(1), BigInt(1)},
        {tone.octave, "l'ottava", BigInt(2), BigInt(1)},
        {tone.fifth, "la quinta", BigInt(3), BigInt(2)},
        {tone.phi, "il parziale Phi", phi.num, phi.den},
    };
    for (const Part& p : parts) {
        if (p.weight == 0.0f || p.ratioNum.isZero()) continue;
        std::string name = p.name;
        if (!whole.empty()) name = name.empty() ? whole : name + of;
        std::string w = foldWarning(f.num.multiply(p.ratioNum), f.den.multiply(p.ratioDen), rate, name);
        if (!w.empty()) out.push_back(std::move(w));
    }
}

}  // namespace

std::string aboveHalfRateWarning(const BigInt& num, const BigInt& den, std::uint64_t rate) {
    return foldWarning(num, den, rate, {});
}

ToneMix toneMix(const GeneratorState& g) {
    return {g.gainFundamental, g.gainOctave, g.gainFifth, g.gainPhi, g.binauralDeltaHz, g.phiRatio};
}

SoundingTone soundingTone(const BigInt& num, const BigInt& den, const ToneMix& mix) {
    SoundingTone tone;
    tone.frequency = BigFraction(num, den.isZero() ? BigInt(1) : den);
    tone.fundamental = mix.fundamental;
    tone.octave = mix.octave;
    tone.fifth = mix.fifth;
    tone.phi = mix.phi;
    tone.phiRatio = mix.phiRatio;
    if (std::fabs(mix.binauralHz) > kBinauralThresholdHz) tone.binaural = exactFraction(mix.binauralHz);
    return tone;
}

SoundingTone soundingTone(const GeneratorState& g) { return soundingTone(g.numerator, g.denominator, toneMix(g)); }

std::string aliasingSummary(const std::vector<std::string>& warnings) {
    if (warnings.empty()) return {};
    if (warnings.size() == 1) return warnings.front();
    const std::size_t more = warnings.size() - 1;
    return warnings.front() + (more == 1 ? " (e un altro avviso)" : " (e altri " + std::to_string(more) + " avvisi)");
}

std::vector<std::string> aliasingWarnings(const SoundingTone& tone, std::uint64_t rate) {
    std::vector<std::string> out;
    warnChannel(tone.frequency, tone, rate, {}, {}, out);
    // The right channel is the whole tone moved up by the offset, each partial by its ratio.
    if (!tone.binaural.num.isZero()) {
        warnChannel(BigFraction::add(tone.frequency, tone.binaural), tone, rate, "il canale destro",
                    " del canale destro", out);
    }
    return out;
}

std::vector<std::string> chordAliasingWarnings(const SoundingTone& tone, const Chord& chord, std::uint64_t rate) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < chord.size(); ++i) {
        if (chord[i].weight == 0.0f) continue;
        const std::string voice = "la voce " + std::to_string(i + 1) + " (" + chord[i].text + ")";
        const std::string of = " della voce " + std::to_string(i + 1) + " (" + chord[i].text + ")";
        const BigFraction f = BigFraction::multiply(tone.frequency, chord[i].ratio);
        warnChannel(f, tone, rate, voice, of, out);
        if (!tone.binaural.num.isZero()) {
            // The right channel moves every voice by its ratio times the offset.
            const BigFraction right = BigFraction::multiply(BigFraction::add(tone.frequency, tone.binaural), chord[i].ratio);
            warnChannel(right, tone, rate, voice + " sul canale destro", of + " sul canale destro", out);
        }
    }
    return out;
}

namespace {

SoundingTone toneOf(const SequenceValues& v, const BigFraction& phiRatio) {
    SoundingTone tone;
    tone.phiRatio = phiRatio;
    tone.frequency = v.frequency;
    tone.binaural = v.binaural;
    tone.fundamental = v.fundamental;
    tone.octave = v.octave;
    tone.fifth = v.fifth;
    tone.phi = v.phi;
    return tone;
}

// A weight heard anywhere in a glide from a to b: the larger, 0 only when both are.
float heardWeight(float a, float b) { return std::max(std::fabs(a), std::fabs(b)); }

}  // namespace

std::vector<std::string> sequenceAliasingWarnings(const Sequence& sequence, std::uint64_t rate) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < sequence.lines.size(); ++i) {
        const SequenceLine& line = sequence.lines[i];
        std::vector<std::string> found = aliasingWarnings(toneOf(line.values, sequence.phiRatio), rate);
        if (line.glide && i + 1 < sequence.lines.size()) {
            // Every value moves linearly, so a part's highest frequency is at one of the ends;
            // it is heard all along if its weight is not 0 at either. The end's warnings that
            // the line's own start did not give are the glide's too.
            const SequenceValues& to = sequence.lines[i + 1].values;
            for (const SequenceValues* end : {&line.values, &to}) {
                SoundingTone tone = toneOf(*end, sequence.phiRatio);
                tone.fundamental = heardWeight(line.values.fundamental, to.fundamental);
                tone.octave = heardWeight(line.values.octave, to.octave);
                tone.fifth = heardWeight(line.values.fifth, to.fifth);
                tone.phi = heardWeight(line.values.phi, to.phi);
                for (std::string& w : aliasingWarnings(tone, rate)) {
                    if (std::find(found.begin(), found.end(), w) == found.end()) found.push_back(std::move(w));
                }
            }
        }
        for (std::string& w : found) out.push_back("Riga " + std::to_string(line.lineNumber) + ": " + std::move(w));
    }
    return out;
}

}  // namespace veltrano
