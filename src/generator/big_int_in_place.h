// SPDX-License-Identifier: GPL-3.0-or-later
// The generator's phase counter steps: signed addition and subtraction that update a BigInt in
// place, keeping its limb storage, since the counter advances once per sample and must not
// allocate. The limb loops are BigInt's own (addAssign, subtractAssign over the limb layer).
#pragma once

#include "bigmath/big_int.h"

namespace veltrano {

// acc = acc + x, the same value as acc.add(x). Allocates only when acc outgrows its capacity.
inline void addInPlace(BigInt& acc, const BigInt& x) { acc.addAssign(x); }
// acc = acc - x, the same value as acc.subtract(x).
inline void subtractInPlace(BigInt& acc, const BigInt& x) { acc.subtractAssign(x); }
// acc = 0 without giving back its limb storage.
inline void setZeroInPlace(BigInt& acc) { acc.setZero(); }

// BigInt::compareMagnitude, which is inline: the per-sample wrap test usually decides on the
// sizes or the top limb.
inline int compareMagnitudes(const BigInt& x, const BigInt& y) { return x.compareMagnitude(y); }

}  // namespace veltrano
