// SPDX-License-Identifier: GPL-3.0-or-later
// FFTW plans and arrays owned like any other resource; plans are made and destroyed under one
// process-wide lock: FFTW's planner is not thread-safe, while executing a finished plan is.
#pragma once

#include <fftw3.h>

#include <cstddef>
#include <memory>
#include <new>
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

// The inverse of planRealToComplex, unnormalised: n / 2 + 1 bins to n values; `in` is
// overwritten when it runs.
FftwPlan planComplexToReal(int n, fftw_complex* in, double* out, unsigned flags);

// The forward complex transform of n values, on the same terms.
FftwPlan planComplexForward(int n, fftw_complex* in, fftw_complex* out, unsigned flags);

// Arrays from fftw_malloc, aligned as FFTW's fastest code wants them.
struct FftwFree {
    void operator()(void* p) const { fftw_free(p); }
};
template <class T>
using FftwBuffer = std::unique_ptr<T[], FftwFree>;

template <class T>
FftwBuffer<T> fftwArray(std::size_t count) {
    FftwBuffer<T> p(static_cast<T*>(fftw_malloc(sizeof(T) * count)));
    // FFTW would end the program on a failed allocation of its own; ours is reported.
    if (!p) throw std::bad_alloc();
    return p;
}

}  // namespace veltrano
