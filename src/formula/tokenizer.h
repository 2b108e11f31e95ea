// SPDX-License-Identifier: GPL-3.0-or-later
// Tokens of a formula: decimal literals held as exact fractions, names, the six operator
// characters, three kinds of brackets, and the multiplications that juxtaposition implies.
#pragma once

#include <cstdint>
#include <string>

#include "bigmath/big_fraction.h"

namespace veltrano {

enum class TokenKind : std::int32_t {
    Number = 0,
    Identifier = 1,
    Operator = 2,
    OpenBracket = 3,
    CloseBracket = 4,
    End = 5,
};

struct Token {
    TokenKind kind = TokenKind::End;
    // The characters as typed; "*" for an implied multiplication; empty for End.
    std::string text;
    // The exact value of a Number; 0/1 for every other kind.
    BigFractionOm value;
};

}  // namespace veltrano
