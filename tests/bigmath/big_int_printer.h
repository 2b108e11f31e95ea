// SPDX-License-Identifier: GPL-3.0-or-later
// Lets GoogleTest print big integers as decimal text in failure messages.
#pragma once

#include <ostream>

#include "bigmath/big_int.h"

namespace veltrano {

template <class Names>
void PrintTo(const BasicBigInt<Names>& value, std::ostream* os) {
    *os << value.toString();
}

}  // namespace veltrano
