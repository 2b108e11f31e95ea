// SPDX-License-Identifier: GPL-3.0-or-later
// FFTW plans owned like any other resource, made and destroyed under one process-wide
// lock: FFTW's planner is not thread-safe, while executing a finished plan is.
#pragma once

#include <fftw3.h>

#include <memory>
#include <type_traits>

namespace veltrano {

struct FftwPlanDestroy {
    void operator()(fftw_plan plan) const;
};
using FftwPlan = std::unique_ptr<std::remove_pointer_t<fftw_plan>, FftwPlanDestroy>;

// A real-to-complex transform of n values from `in` to `out` (n / 2 + 1 bins); empty
// when FFTW cannot plan it. Throws std::bad_alloc when memory is too short for FFTW to
// plan and run it safely. fftw_execute on the plan needs no lock.
FftwPlan planRealToComplex(int n, double* in, fftw_complex* out, unsigned flags);

// The forward complex transform of n values, on the same terms.
FftwPlan planComplexForward(int n, fftw_complex* in, fftw_complex* out, unsigned flags);

}  // namespace veltrano
