// SPDX-License-Identifier: GPL-3.0-or-later
// The fit of fixed-frequency sinusoids and a constant. With time centred on the span
// (t = i - (n - 1) / 2) every sum of a cosine against a sine vanishes, so the normal
// equations fall into two symmetric systems, the constant with the cosines and the sines,
// whose entries are Dirichlet kernels D(a) = sum cos(a t) = sin(n a / 2) / sin(a / 2):
//   sum cos(wa t) cos(wb t) = (D(wa - wb) + D(wa + wb)) / 2,
//   sum sin(wa t) sin(wb t) = (D(wa - wb) - D(wa + wb)) / 2.
// Only the projections of the trace need a pass over it; both systems are solved by
// Cholesky's method.
#include "measure/tone_fit.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace veltrano {

namespace {

constexpr double kPi = 3.141592653589793;
// Sines come from a table of one block turned to each block's start: no error accumulates
// along the trace and the loop carries no recurrence.
constexpr std::size_t kBlock = 512;

double dirichlet(double a, double n) {
    const double half = std::sin(0.5 * a);
    if (std::fabs(half) < 1e-300 || std::fabs(half) * n < 1e-9) return n * std::cos(0.5 * n * a) / std::cos(0.5 * a);
    return std::sin(0.5 * n * a) / half;
}

// Solves g x = r for a symmetric positive definite g (row-major, size m) in place; false when
// g is not positive definite to working precision (sinusoids the span cannot tell apart).
bool choleskySolve(std::vector<double>& g, std::vector<double>& r, std::size_t m) {
    for (std::size_t j = 0; j < m; ++j) {
        double d = g[j * m + j];
        for (std::size_t k = 0; k < j; ++k) d -= g[j * m + k] * g[j * m + k];
        if (!(d > 1e-9 * g[j * m + j])) return false;
        const double l = std::sqrt(d);
        g[j * m + j] = l;
        for (std::size_t i = j + 1; i < m; ++i) {
            double s = g[i * m + j];
            for (std::size_t k = 0; k < j; ++k) s -= g[i * m + k] * g[j * m + k];
            g[i * m + j] = s / l;
        }
    }
    for (std::size_t i = 0; i < m; ++i) {
        double s = r[i];
        for (std::size_t k = 0; k < i; ++k) s -= g[i * m + k] * r[k];
        r[i] = s / g[i * m + i];
    }
    for (std::size_t i = m; i-- > 0;) {
        double s = r[i];
        for (std::size_t k = i + 1; k < m; ++k) s -= g[k * m + i] * r[k];
        r[i] = s / g[i * m + i];
    }
    return true;
}

// The sinusoid at `omega` over the span, block by block: calls body(start, end, c0, s0,
// tableCos, tableSin), where cos(omega t) = c0 tableCos[j] - s0 tableSin[j] at t = start + j
// less the centre.
template <class Body>
void forEachBlock(std::size_t n, double omega, const Body& body) {
    const double centre = 0.5 * static_cast<double>(n - 1);
    std::array<double, kBlock> tableCos;
    std::array<double, kBlock> tableSin;
    for (std::size_t j = 0; j < kBlock; ++j) {
        tableCos[j] = std::cos(omega * static_cast<double>(j));
        tableSin[j] = std::sin(omega * static_cast<double>(j));
    }
    for (std::size_t start = 0; start < n; start += kBlock) {
        const double t0 = static_cast<double>(start) - centre;
        body(start, std::min(n, start + kBlock), std::cos(omega * t0), std::sin(omega * t0), tableCos, tableSin);
    }
}

}  // namespace

ToneFit fitTones(const float* x, std::size_t n, const std::vector<double>& omegas, Residual residual) {
    ToneFit fit;
    const std::size_t k = omegas.size();
    if (n < 2 * k + 2) return fit;
    const double count = static_cast<double>(n);
    // Projections: the constant, then each sinusoid's cosine and sine.
    std::vector<double> byCos(k + 1, 0.0);
    std::vector<double> bySin(k, 0.0);
    double sum = 0.0;
#pragma omp simd reduction(+ : sum)
    for (std::size_t i = 0; i < n; ++i) sum += static_cast<double>(x[i]);
    byCos[0] = sum;
    for (std::size_t c = 0; c < k; ++c) {
        double pc = 0.0;
        double ps = 0.0;
        forEachBlock(n, omegas[c], [&](std::size_t start, std::size_t end, double c0, double s0, const auto& tc, const auto& ts) {
            double bc = 0.0;
            double bs = 0.0;
#pragma omp simd reduction(+ : bc, bs)
            for (std::size_t i = start; i < end; ++i) {
                const std::size_t j = i - start;
                const double v = static_cast<double>(x[i]);
                bc += v * (c0 * tc[j] - s0 * ts[j]);
                bs += v * (s0 * tc[j] + c0 * ts[j]);
            }
            pc += bc;
            ps += bs;
        });
        byCos[c + 1] = pc;
        bySin[c] = ps;
    }
    // The Gram matrices from the kernels.
    const std::size_t mc = k + 1;
    std::vector<double> gc(mc * mc);
    std::vector<double> gs(k * k);
    gc[0] = count;
    for (std::size_t a = 0; a < k; ++a) {
        gc[(a + 1) * mc] = gc[a + 1] = dirichlet(omegas[a], count);
        for (std::size_t b = 0; b <= a; ++b) {
            const double minus = a == b ? count : dirichlet(omegas[a] - omegas[b], count);
            const double plus = dirichlet(omegas[a] + omegas[b], count);
            gc[(a + 1) * mc + b + 1] = gc[(b + 1) * mc + a + 1] = 0.5 * (minus + plus);
            gs[a * k + b] = gs[b * k + a] = 0.5 * (minus - plus);
        }
    }
    if (!choleskySolve(gc, byCos, mc) || !choleskySolve(gs, bySin, k)) return fit;
    fit.ok = true;
    fit.dc = byCos[0];
    const double centre = 0.5 * (count - 1.0);
    for (std::size_t c = 0; c < k; ++c) {
        // a cos(w t) + b sin(w t) = A sin(w t + atan2(a, b)); t = i - centre.
        const double a = byCos[c + 1];
        const double b = bySin[c];
        FittedTone tone;
        tone.omega = omegas[c];
        tone.amplitude = std::hypot(a, b);
        tone.phase = std::remainder(std::atan2(a, b) - std::fmod(omegas[c] * centre, 2.0 * kPi), 2.0 * kPi);
        if (tone.phase <= -kPi) tone.phase += 2.0 * kPi;
        fit.tones.push_back(tone);
    }
    if (residual == Residual::Drop) return fit;
    // Block by block, every sinusoid's table turned to the block's start: the model is summed
    // in double precision and only the residual is stored.
    std::vector<std::array<double, kBlock>> tablesCos(k);
    std::vector<std::array<double, kBlock>> tablesSin(k);
    for (std::size_t c = 0; c < k; ++c) {
        for (std::size_t j = 0; j < kBlock; ++j) {
            tablesCos[c][j] = std::cos(omegas[c] * static_cast<double>(j));
            tablesSin[c][j] = std::sin(omegas[c] * static_cast<double>(j));
        }
    }
    fit.residual.resize(n);
    std::array<double, kBlock> model;
    for (std::size_t start = 0; start < n; start += kBlock) {
        const std::size_t count = std::min(n - start, kBlock);
        model.fill(fit.dc);
        const double t0 = static_cast<double>(start) - centre;
        for (std::size_t c = 0; c < k; ++c) {
            const double c0 = std::cos(omegas[c] * t0);
            const double s0 = std::sin(omegas[c] * t0);
            // a (c0 tc - s0 ts) + b (s0 tc + c0 ts) = (a c0 + b s0) tc + (b c0 - a s0) ts
            const double p = byCos[c + 1] * c0 + bySin[c] * s0;
            const double q = bySin[c] * c0 - byCos[c + 1] * s0;
            const double* tc = tablesCos[c].data();
            const double* ts = tablesSin[c].data();
#pragma omp simd
            for (std::size_t j = 0; j < count; ++j) model[j] += p * tc[j] + q * ts[j];
        }
        for (std::size_t j = 0; j < count; ++j) fit.residual[start + j] = static_cast<float>(static_cast<double>(x[start + j]) - model[j]);
    }
    return fit;
}

}  // namespace veltrano
