// SPDX-License-Identifier: GPL-3.0-or-later
// A rational power of a rational number (2^(701.955/1200), 5^(1/4)) through the engine's own
// exp and ln, for the tuning room: a tempered key needs many of them, so they are taken at a
// working precision a little above the 80 shown decimals instead of the formulas' full one.
#pragma once

#include <cstdint>

#include "bigmath/big_fraction.h"

namespace veltrano {

// Decimals every tempered key carries: the 80 the state panel shows, and a guard.
inline constexpr std::int32_t kRootPowerDigits = 100;

// base^exponent for base > 0, within a few units of 10^-digits relative; exact (reduced) when
// the exponent is an integer. Throws runtime_error with the engine's message past its bounds
// (an exponent whose product with ln base passes 20000).
BigFraction rootPower(const BigFraction& base, const BigFraction& exponent, std::int32_t digits = kRootPowerDigits);

// ln x for x > 0, within a few units of 10^-digits; 0 for x <= 0.
BigFraction naturalLog(const BigFraction& x, std::int32_t digits = kRootPowerDigits);

}  // namespace veltrano
