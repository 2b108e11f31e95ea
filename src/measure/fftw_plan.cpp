// SPDX-License-Identifier: GPL-3.0-or-later
// The one lock around FFTW's planner, taken by every plan made or destroyed in the tool:
// measurements may run on several threads at once (a window's job beside another).
#include "measure/fftw_plan.h"

#include <mutex>

namespace veltrano {

namespace {

std::mutex& plannerMutex() {
    static std::mutex m;
    return m;
}

}  // namespace

void FftwPlanDestroy::operator()(fftw_plan plan) const {
    const std::lock_guard<std::mutex> lock(plannerMutex());
    fftw_destroy_plan(plan);
}

FftwPlan planRealToComplex(int n, double* in, fftw_complex* out, unsigned flags) {
    const std::lock_guard<std::mutex> lock(plannerMutex());
    return FftwPlan(fftw_plan_dft_r2c_1d(n, in, out, flags));
}

}  // namespace veltrano
