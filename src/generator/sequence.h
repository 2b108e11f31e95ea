// SPDX-License-Identifier: GPL-3.0-or-later
// A sequence: tones that change over time, as the player takes them. Each line is a time, a
// frequency and values; a glide moves every value to the next line's, the end closes it. The
// `.sequenza` text it is read from is the file-format room's; here it is exact fractions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bigmath/big_fraction.h"
#include "generator/chord.h"
#include "generator/noise_colour.h"
#include "generator/waveform.h"

namespace veltrano {

// The longest sequence and the most lines a file may hold.
inline constexpr std::uint64_t kMaxSequenceSeconds = 24ULL * 3600;
inline constexpr std::size_t kMaxSequenceLines = 10000;
// "isocrono=" beyond this is no longer heard as pulses but as a rough tone.
inline constexpr std::uint64_t kMaxIsochronicHz = 100;

// What a line sounds like. An option a line does not give keeps the previous line's value;
// the first line starts from `factorySequenceValues()`: the partial weights and binaural
// offset a fresh generator has, full volume, no pulses and no noise.
struct SequenceValues {
    BigFraction frequency;   // Hz: the line's formula, reduced
    BigFraction binaural;    // "binaurale=": Hz the right channel runs above the left
    BigFraction isochronic;  // "isocrono=": pulses per second; 0 = no pulses
    float fundamental = 1.0f;  // "fond="
    float octave = 0.0f;       // "ottava="
    float fifth = 0.0f;        // "quinta="
    float phi = 0.0f;          // "phi="
    float volume = 1.0f;       // "volume="
    NoiseColour noise = NoiseColour::White;  // "rumore=COLORE:LIVELLO"
    float noiseLevel = 0.0f;
    Waveform waveform = Waveform::Sine;  // "forma=": held through a glide, as the noise's colour
    Chord chord;  // "accordo=": voices at ratios of the line's tone (held through a glide); empty, the tone
};

const SequenceValues& factorySequenceValues();

// How a glide's frequency moves: linearly (f0 + (f1 - f0) n / N) or logarithmically, equal
// time per octave (f0 (f1 / f0)^(n / N)), "curva=log".
enum class GlideCurve { Linear, Log };

struct SequenceLine {
    std::size_t lineNumber = 0;  // 1-based, in the file as written (comments and blanks count)
    BigFraction start;           // seconds from the start of the sequence, exact
    std::string time;            // the time as written ("5:00")
    std::string formula;         // as written
    SequenceValues values;
    bool glide = false;  // "->": every value moves linearly to the next line's over the interval
    GlideCurve curve = GlideCurve::Linear;  // the frequency's, in a glide
};

struct Sequence {
    std::string name;                // what the panel shows: the file's name without its folder
    std::vector<SequenceLine> lines;  // the sounding lines, times strictly increasing
    BigFraction end;                  // seconds: the time of `fine`, after the last line
    // The "phi=" partial runs at this ratio of the tone: the formula engine's Phi, set by
    // whoever builds the sequence (the player reads no formula). At 0 the partial is silent.
    BigFraction phiRatio;
};

}  // namespace veltrano
