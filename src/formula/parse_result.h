// SPDX-License-Identifier: GPL-3.0-or-later
// What one evaluation hands out: the reduced value as decimal texts, a bounded 128-bit
// approximation of its magnitude, and the N : 0 = N trigger.
#pragma once

#include <string>
#include <string_view>

#include "bigmath/big_fraction.h"

namespace veltrano {

__extension__ typedef unsigned __int128 UInt128;

struct Rational128 {
    UInt128 num = 0;  // never negative: the sign is not carried
    UInt128 den = 1;
};

struct ParseResult {
    Rational128 value128;
    std::string numText = "0";
    std::string denText = "1";
    bool zeroDivTrigger = false;
    // A constant or a function result went into the value: it stands for an irrational number
    // (Phi, a square root), so nothing built on it repeats exactly.
    bool approximate = false;
};

// Reduces x; value128 is x itself when both parts are at most 10^36, else the last
// continued-fraction convergent of |x| within that bound (0/1 when there is none).
ParseResult toParseResult(BigFractionOm x);
ParseResult zeroParseResult(bool zeroDivTrigger);
// Text of decimal digits to its value (the caller keeps it below 2^128).
UInt128 u128FromDecimal(std::string_view digits);
std::string u128ToDecimal(UInt128 value);

}  // namespace veltrano
