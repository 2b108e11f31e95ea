// SPDX-License-Identifier: GPL-3.0-or-later
// A scale of exact pitches repeating by its period, a keyboard map, and the 128 keys they give:
// degree D sounds at R(D) = r(D mod n) * P^floor(D/n), each key exact where every factor is.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bigmath/big_fraction.h"
#include "tuning/pitch.h"

namespace veltrano {

inline constexpr int kKeyCount = 128;
// Key 60 is degree 0 when no map says otherwise.
inline constexpr int kDefaultMiddleKey = 60;
// A tempered key's frequency is kept to this many decimals, as the direct lock shows it.
inline constexpr std::int32_t kKeyDecimals = 80;

struct ScaleDegree {
    Pitch pitch;
    std::string text;  // as written: "3/2", "701.955", "5"
};

// The reference an .ascl file gives: degree `index` of octave `octave` (octave 4 holds key 60's
// degree 0) sounds at `frequency`.
struct ScaleReference {
    std::int64_t octave = 4;
    std::int64_t index = 0;
    BigFraction frequency;
};

struct Scale {
    std::string description;
    std::vector<ScaleDegree> degrees;     // r(1) .. r(n); the last one is the period
    std::vector<std::string> noteNames;   // for r(0) .. r(n-1), or empty
    std::optional<ScaleReference> reference;

    std::size_t size() const { return degrees.size(); }
    // The period P (1/1 for a scale of no notes).
    Pitch period() const;
    // r(i) for 0 <= i < n: 1/1 for i = 0.
    Pitch step(std::size_t i) const;
    // R(D) for any whole D.
    Pitch degree(std::int64_t d) const;
    // What degree D is called: its note name when the scale has names, else its text ("3/2",
    // "1/1" for degree 0).
    std::string degreeLabel(std::int64_t d) const;
};

// A keyboard map (.kbm): which degree each key plays and which key sounds at which frequency.
struct KeyboardMap {
    std::int64_t size = 0;  // 0: linear, key k plays degree k - middleKey
    int firstKey = 0;
    int lastKey = 127;
    int middleKey = kDefaultMiddleKey;
    int referenceKey = 69;
    BigFraction referenceFrequency{BigInt(440), BigInt(1)};
    std::int64_t octaveDegree = 0;                     // the degree a whole map pattern spans
    std::vector<std::optional<std::int64_t>> entries;  // size entries; empty: unmapped ("x")
    std::vector<std::string> entryTexts;               // as read, for writing back

    // The degree key k plays, or nothing when it is unmapped or outside first..last.
    std::optional<std::int64_t> degreeOfKey(int key) const;
};

// The frequency of one key: exact when every factor of it is rational, else the value rounded
// to kKeyDecimals decimals (an exact fraction over a power of ten).
struct KeyFrequency {
    Pitch exact;       // the exact form: fraction times roots
    BigFraction value; // reduced
    bool rational = false;
};

struct TunedKey {
    int key = 0;
    bool mapped = false;
    std::int64_t degree = 0;
    KeyFrequency frequency;
};

// What sets the pitch: degree `degree` sounds at `frequency`.
struct TuningAnchor {
    std::int64_t degree = 0;
    Pitch frequency;
};

inline const BigFraction kDefaultLa4{BigInt(440), BigInt(1)};

// Without a map: the .ascl reference's degree at its frequency (or at `frequency` when given);
// else degree 0 on key 60 at La4 * 2^(-9/12), La4 being `frequency` or 440 (261.6255653... Hz).
TuningAnchor defaultAnchor(const Scale& scale, const std::optional<BigFraction>& frequency);
// With a map: its reference key at its frequency (or `frequency` instead, when given). Empty
// when the reference key is unmapped, with the reason in `refusal`.
std::optional<TuningAnchor> mapAnchor(const Scale& scale, const KeyboardMap& map,
                                      const std::optional<BigFraction>& frequency, std::string& refusal);

// Every key 0..127: the degree from `map` (linear from key 60 without one), the frequency
// from the anchor. Roots are evaluated once per distinct exponent.
std::vector<TunedKey> keyTable(const Scale& scale, const KeyboardMap* map, const TuningAnchor& anchor);

// "Scala: just12.scl · 12 note · periodo 2/1", as the window and the command line name it.
std::string scaleSummary(const Scale& scale, const std::string& name);

// The key table a scale gives with or without a map, `frequency` replacing the reference's
// (the map's, the .ascl's, or La4's); empty, with the reason, when the map's reference key
// plays nothing. `anchor` (when given) receives what set the pitch.
std::optional<std::vector<TunedKey>> tuneKeys(const Scale& scale, const KeyboardMap* map,
                                              const std::optional<BigFraction>& frequency, std::string& refusal,
                                              TuningAnchor* anchor = nullptr);

// The map that gives the same keys as `anchor` without a map: linear from key 60, the
// reference on the anchor's key when it is one, else on key 60 at its value.
KeyboardMap linearMap(const Scale& scale, const TuningAnchor& anchor);

// The value of an exact pitch: itself when rational, else rounded to `decimals` decimals.
BigFraction pitchValue(const Pitch& pitch, std::int32_t decimals = kKeyDecimals);

// floor(a / b) for b > 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b);

}  // namespace veltrano
