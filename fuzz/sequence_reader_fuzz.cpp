// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the sequence text reader: any bytes are either refused with a message
// naming a line or read into a sequence that keeps the reader's promises (lines within the
// bound, times strictly increasing, the end after the last line). Time and memory per input
// are bounded by run_fuzz.sh (-timeout, -rss_limit_mb).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "persist/sequence_text.h"

namespace {

// Well inside run_fuzz.sh's time per input: a file of slow formulas stops at its budget,
// which is a refusal, not a hang.
constexpr std::chrono::milliseconds kFuzzFormulaBudget{2000};

void check(bool ok) {
    if (!ok) __builtin_trap();
}

// b - a > 0, exactly.
bool before(const veltrano::BigFraction& a, const veltrano::BigFraction& b) {
    const veltrano::BigFraction d = veltrano::BigFraction::subtract(b, a);
    return !d.num.isZero() && !d.num.isNegative();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veltrano;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const SequenceCheck checked = checkSequence(text, "fuzz.sequenza", kFuzzFormulaBudget);
    if (!checked.ok) {
        check(!checked.message.empty());
        return 0;
    }
    const Sequence& s = checked.sequence;
    check(!s.lines.empty() && s.lines.size() <= kMaxSequenceLines);
    for (std::size_t i = 0; i < s.lines.size(); ++i) {
        const SequenceLine& line = s.lines[i];
        check(!line.values.frequency.den.isZero() && !line.start.den.isZero());
        if (i > 0) check(before(s.lines[i - 1].start, line.start));
        check(line.lineNumber >= 1);
    }
    check(before(s.lines.back().start, s.end));
    return 0;
}
