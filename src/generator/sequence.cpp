// SPDX-License-Identifier: GPL-3.0-or-later
#include "generator/sequence.h"
// Stand-in until the checker lands.
namespace veltrano {
const SequenceValues& factorySequenceValues() {
    static const SequenceValues values;
    return values;
}
SequenceCheck checkSequence(std::string_view, std::string) { return {}; }
std::uint64_t sequenceFrame(const BigFraction&, std::uint64_t) { return 0; }
}  // namespace veltrano
