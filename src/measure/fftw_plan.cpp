// SPDX-License-Identifier: GPL-3.0-or-later
// The one lock around FFTW's planner, taken by every plan made or destroyed in the tool:
// measurements may run on several threads at once (a window's job beside another).
#include "measure/fftw_plan.h"

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <new>

namespace veltrano {

namespace {

std::mutex& plannerMutex() {
    static std::mutex m;
    return m;
}

// FFTW ends the program when one of its own allocations fails (while planning, and for
// some plans while executing). Before each plan, a trial allocation far above what the
// transform needs, given back at once, turns a shortage into std::bad_alloc instead.
// The trial is never below what the allocator always takes fresh from the system (past 32 MB
// it maps new memory), so memory freed earlier inside the process cannot make it pass.
constexpr std::size_t kRoomPerValue = 64 * sizeof(double);
constexpr std::size_t kLeastRoom = std::size_t{48} << 20;

void requireRoom(std::size_t bytes) {
    static void* volatile trial = nullptr;  // volatile: the allocation must really be made
    trial = ::operator new(bytes, std::nothrow);
    if (trial == nullptr) throw std::bad_alloc();
    ::operator delete(trial);
    trial = nullptr;
}

void requireRoomFor(int n) { requireRoom(std::max(static_cast<std::size_t>(n > 0 ? n : 0) * kRoomPerValue, kLeastRoom)); }

}  // namespace

void FftwPlanDestroy::operator()(fftw_plan plan) const {
    const std::lock_guard<std::mutex> lock(plannerMutex());
    fftw_destroy_plan(plan);
}

FftwPlan planRealToComplex(int n, double* in, fftw_complex* out, unsigned flags) {
    const std::lock_guard<std::mutex> lock(plannerMutex());
    requireRoomFor(n);
    return FftwPlan(fftw_plan_dft_r2c_1d(n, in, out, flags));
}

FftwPlan planComplexToReal(int n, fftw_complex* in, double* out, unsigned flags) {
    const std::lock_guard<std::mutex> lock(plannerMutex());
    requireRoomFor(n);
    return FftwPlan(fftw_plan_dft_c2r_1d(n, in, out, flags));
}

FftwPlan planComplexForward(int n, fftw_complex* in, fftw_complex* out, unsigned flags) {
    const std::lock_guard<std::mutex> lock(plannerMutex());
    requireRoomFor(n);
    return FftwPlan(fftw_plan_dft_1d(n, in, out, FFTW_FORWARD, flags));
}

}  // namespace veltrano
