// SPDX-License-Identifier: GPL-3.0-or-later
// The fine frequency of a trace's strongest tone, far below one DFT bin, with an
// uncertainty taken from the trace itself; or the reason there is no such number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "measure/figure_text.h"
#include "measure/fine_estimate.h"

namespace veltrano {

// The fundamental of the strongest tone of `trace` sampled at `rate`. The strongest line must
// stand clearly above the noise, both over the whole band and around itself, the fitted
// sinusoid must explain it, and its fundamental lie within 20 Hz .. 0.45 x rate (judged with
// the uncertainty). When a line stands at a whole fraction of the strongest, up to an
// eighth, the strongest is measured as that partial. A step, a drift, a click, a decay or
// noise alone is no tone. Non-finite samples are left out and counted. A residual that is
// not white noise near the tone widens the uncertainty and sets `warning`. A long trace with
// no tone over its whole length is looked at in parts: a tone that stands out in one is
// measured there, and `warning` names the stretch.
FineEstimate measureFineFrequency(const std::vector<float>& trace, std::uint64_t rate);

// Of several measurements of one sound (its mix and its channels apart), the index of the
// one whose tone stands strongest above its noise, measured ones before the others; the
// first when none is measured. A mix whose channels cancel the tone loses to them.
std::size_t strongestEstimate(const std::vector<FineEstimate>& estimates);

}  // namespace veltrano
