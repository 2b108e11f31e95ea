// Signed addition and subtraction that update a BigInt in place, keeping its limb
// storage: the generator's phase counter advances once per sample and must not allocate.
#pragma once

#include "bigmath/big_int.h"

namespace veltrano {

// acc = acc + x, the same value as acc.add(x). Allocates only when acc outgrows its capacity.
void addInPlace(BigInt& acc, const BigInt& x);
// acc = acc - x, the same value as acc.subtract(x).
void subtractInPlace(BigInt& acc, const BigInt& x);
// acc = 0 without giving back its limb storage.
void setZeroInPlace(BigInt& acc);

}  // namespace veltrano
