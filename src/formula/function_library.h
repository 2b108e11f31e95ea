// SPDX-License-Identifier: GPL-3.0-or-later
// Transcendental functions and computed constants of the formula engine. Each works in fixed
// point: an integer V at scale s stands for V / 10^s, every quotient is cut toward zero, and the
// result is an exact fraction over a power of ten (reduced where noted).
#pragma once

#include <cstdint>
#include <ostream>

#include "bigmath/big_fraction.h"

namespace veltrano {

// The precision every caller in the engine passes.
inline constexpr std::int32_t kPrecision = 520;

// pi's fixed scale.
inline constexpr std::int32_t kPiDigits = 536;
// Arguments of sin and cos with up to this many integer digits are reduced with the fixed pi;
// its 536 digits still leave more than the 80 shown decimals right.
inline constexpr std::int64_t kFixedPiArgumentDigits = 400;
// Past this many integer digits sin, cos and tan refuse: pi would be needed at more digits
// than one evaluation can afford.
inline constexpr std::int64_t kMaxTrigArgumentDigits = 10000;
inline constexpr const char* kTrigArgumentMessage =
    "Errore Sicurezza: Argomento di sin, cos o tan troppo grande (oltre 10000 cifre intere): "
    "la riduzione per 2 pi greco non sarebbe esatta.";

inline constexpr const char* kLogDomainLine =
    "   [ERRORE DOMINIO]: Logaritmo di argomento non positivo (x <= 0) intercettato.\n";

// e at scale 10^(digits+16), not reduced.
BigFractionOm eFrac(std::int32_t digits);
// pi at scale 10^kPiDigits, computed once per process.
const BigFractionOm& piFrac();
// pi at scale 10^digits by Machin's formula, not reduced.
BigFractionOm machinPi(std::int32_t digits);
// (1 + sqrt 5) / 2 over 2 * 10^(digits+16), not reduced.
BigFractionOm phiFrac(std::int32_t digits);
// Integer square root at scale 10^(digits+16), not reduced; 0/1 for x <= 0.
BigFractionOm sqrtFrac(const BigFractionOm& x, std::int32_t digits);
// e^x at scale 10^c, c = digits + max(24, digits/10), reduced. Throws past the argument bound.
BigFractionOm expFrac(const BigFractionOm& x, std::int32_t digits);
// ln x at the scale of expFrac, reduced. For x <= 0: sets trigger, writes kLogDomainLine to log
// (when given) and gives 0/1 with the trigger set.
BigFractionOm lnFrac(const BigFractionOm& x, std::int32_t digits, bool& trigger, std::ostream* log);
// sin x and cos x at scale 10^(digits+20), reduced.
BigFractionOm sinFrac(const BigFractionOm& x, std::int32_t digits);
BigFractionOm cosFrac(const BigFractionOm& x, std::int32_t digits);
// zeta(3) at scale 10^(digits+24), reduced; 0/1 for any other s.
BigFractionOm zetaFrac(std::int32_t s, std::int32_t digits);

// ln(n/m) * 10^c by 2 artanh((n-m)/(n+m)), for positive n, m; `digits` sets the term limit.
BigIntOm lnSeries(const BigIntOm& n, const BigIntOm& m, std::int32_t c, std::int32_t digits);
// factor * arctan(1/n) at scale X.
BigIntOm arctanSeries(std::uint64_t n, std::uint64_t factor, const BigIntOm& X);

}  // namespace veltrano
