// SPDX-License-Identifier: GPL-3.0-or-later
// Gauss-Newton nonlinear least squares of x[n] = a cos wt + b sin wt + c, the
// maximum-likelihood estimator of one real sinusoid in white Gaussian noise (Rife &
// Boorstyn, "Single-tone parameter estimation from discrete-time observations", IEEE Trans.
// IT-20, 1974; Kay, "Fundamentals of Statistical Signal Processing I", 1993, sec. 7.10), and
// its Cramer-Rao bound (Kay, eq. 3.41). The constant term absorbs a DC offset.
#include "measure/sine_fit.h"

#include <algorithm>
#include <cmath>

#include "measure/tone_peaks.h"

namespace veltrano {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Solves the symmetric 4x4 system g x = r by Gaussian elimination with partial pivoting.
bool solve4(std::array<std::array<double, 4>, 4> g, std::array<double, 4> r, std::array<double, 4>& x) {
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int row = col + 1; row < 4; ++row) {
            if (std::fabs(g[row][col]) > std::fabs(g[pivot][col])) pivot = row;
        }
        if (!(std::fabs(g[pivot][col]) > 0.0)) return false;
        std::swap(g[col], g[pivot]);
        std::swap(r[col], r[pivot]);
        for (int row = col + 1; row < 4; ++row) {
            const double f = g[row][col] / g[col][col];
            for (int k = col; k < 4; ++k) g[row][k] -= f * g[col][k];
            r[row] -= f * r[col];
        }
    }
    for (int row = 3; row >= 0; --row) {
        double s = r[row];
        for (int k = row + 1; k < 4; ++k) s -= g[row][k] * x[k];
        x[row] = s / g[row][row];
    }
    return true;
}

}  // namespace

bool gaussNewtonStep(const std::vector<float>& trace, const std::vector<std::size_t>& gaps, Fit& fit,
                     std::array<double, 4>& step, double& residualAfter) {
    const std::size_t n = trace.size();
    const double centre = 0.5 * static_cast<double>(n - 1);
    std::array<double, kFitBlock> tableCos;
    std::array<double, kFitBlock> tableSin;
    for (std::size_t j = 0; j < kFitBlock; ++j) {
        tableCos[j] = std::cos(fit.omega * static_cast<double>(j));
        tableSin[j] = std::sin(fit.omega * static_cast<double>(j));
    }
    // Accumulators: cc cs c1 cd ss s1 sd d1 dd | rc rs r1 rd | rr
    std::array<double, 14> total{};
    for (std::size_t start = 0; start < n; start += kFitBlock) {
        const std::size_t end = std::min(n, start + kFitBlock);
        const double t0 = static_cast<double>(start) - centre;
        const double c0 = std::cos(fit.omega * t0);
        const double s0 = std::sin(fit.omega * t0);
        double cc = 0, cs = 0, c1 = 0, cd = 0, ss = 0, s1 = 0, sd = 0, d1 = 0, dd = 0;
        double rc = 0, rs = 0, r1 = 0, rd = 0, rr = 0;
#pragma omp simd reduction(+ : cc, cs, c1, cd, ss, s1, sd, d1, dd, rc, rs, r1, rd, rr)
        for (std::size_t i = start; i < end; ++i) {
            const std::size_t j = i - start;
            const double c = c0 * tableCos[j] - s0 * tableSin[j];
            const double s = s0 * tableCos[j] + c0 * tableSin[j];
            const double t = t0 + static_cast<double>(j);
            const double d = t * (fit.b * c - fit.a * s);
            const double r = static_cast<double>(trace[i]) - fit.a * c - fit.b * s - fit.c;
            cc += c * c;
            cs += c * s;
            c1 += c;
            cd += c * d;
            ss += s * s;
            s1 += s;
            sd += s * d;
            d1 += d;
            dd += d * d;
            rc += r * c;
            rs += r * s;
            r1 += r;
            rd += r * d;
            rr += r * r;
        }
        const double block[14] = {cc, cs, c1, cd, ss, s1, sd, d1, dd, rc, rs, r1, rd, rr};
        for (std::size_t k = 0; k < 14; ++k) total[k] += block[k];
    }
    // A gap's residual is the filler's, not a sample's: taken out again, the fit converges to
    // the least squares of the samples alone. Its row stays in the matrix, which only slows
    // the convergence by the share of gaps.
    for (const std::size_t i : gaps) {
        const double t = static_cast<double>(i) - centre;
        const double c = std::cos(fit.omega * t);
        const double s = std::sin(fit.omega * t);
        const double r = static_cast<double>(trace[i]) - fit.a * c - fit.b * s - fit.c;
        total[9] -= r * c;
        total[10] -= r * s;
        total[11] -= r;
        total[12] -= r * t * (fit.b * c - fit.a * s);
        total[13] -= r * r;
    }
    const double count = static_cast<double>(n);
    const std::array<std::array<double, 4>, 4> g = {{{total[0], total[1], total[2], total[3]},
                                                     {total[1], total[4], total[5], total[6]},
                                                     {total[2], total[5], count, total[7]},
                                                     {total[3], total[6], total[7], total[8]}}};
    fit.residual = total[13];
    const std::array<double, 4> gradient = {total[9], total[10], total[11], total[12]};
    if (!solve4(g, gradient, step)) return false;
    double decrease = 0.0;
    for (std::size_t k = 0; k < 4; ++k) decrease += step[k] * gradient[k];
    residualAfter = std::max(0.0, fit.residual - decrease);
    return true;
}

// Starting values for the fit, from the trace demodulated at the coarse frequency in
// segments of kLineSegment samples: the segments' phases advance by the frequency error times
// their spacing, and a weighted straight line through the unwrapped phases gives that
// error (Tretter, "Estimating the frequency of a noisy sinusoid by linear regression",
// IEEE Trans. IT-31, 1985). The coarse error of a tenth of a bin of the transform keeps each
// step well below half a turn in segments of an eighth of it; segments longer than kLineSegment
// hold more of a weak tone, so that its phases stand clear of the noise's. The line's value
// at the centre gives the phase, the magnitudes the amplitude.
void startFromPhases(const std::vector<float>& trace, double mean, std::size_t transformLength, Fit& fit) {
    const std::size_t n = trace.size();
    const double w0 = fit.omega;
    const std::size_t length = std::min(n, std::max(kLineSegment, transformLength / 8));
    std::vector<double> tableCos(length);
    std::vector<double> tableSin(length);
    for (std::size_t j = 0; j < length; ++j) {
        tableCos[j] = std::cos(w0 * static_cast<double>(j));
        tableSin[j] = std::sin(w0 * static_cast<double>(j));
    }
    // Weighted sums for the line phase = alpha + beta * time, time from the centre.
    const double centre = 0.5 * static_cast<double>(n - 1);
    double sw = 0, st = 0, stt = 0, sp = 0, stp = 0, magnitude = 0;
    double previous = 0.0;
    bool first = true;
    for (std::size_t start = 0; start < n; start += length) {
        const std::size_t end = std::min(n, start + length);
        // x e^{-i w0 n} over the segment, with e^{-i w0 (start + j)} from the table.
        double re = 0.0;
        double im = 0.0;
        for (std::size_t i = start; i < end; ++i) {
            const double x = static_cast<double>(trace[i]) - mean;
            re += x * tableCos[i - start];
            im -= x * tableSin[i - start];
        }
        const double c0 = std::cos(w0 * static_cast<double>(start));
        const double s0 = std::sin(w0 * static_cast<double>(start));
        const double zr = c0 * re + s0 * im;
        const double zi = c0 * im - s0 * re;
        double phase = std::atan2(zi, zr);
        if (!first) phase += kTwoPi * std::round((previous - phase) / kTwoPi);
        previous = phase;
        first = false;
        const double w = static_cast<double>(end - start);
        const double t = 0.5 * static_cast<double>(start + end - 1) - centre;
        sw += w;
        st += w * t;
        stt += w * t * t;
        sp += w * phase;
        stp += w * t * phase;
        magnitude += std::hypot(zr, zi);
    }
    const double det = sw * stt - st * st;
    const double beta = det > 0.0 ? (sw * stp - st * sp) / det : 0.0;
    const double alpha = (sp - beta * st) / sw;
    // Signal phase at the centre: the demodulation took w0 * centre away.
    const double psi = std::fmod(w0 * centre, kTwoPi) + alpha;
    const double amplitude = 2.0 * magnitude / static_cast<double>(n);
    fit.omega = w0 + beta;
    fit.a = amplitude * std::cos(psi);
    fit.b = -amplitude * std::sin(psi);
    fit.c = mean;
}

double timeSpread(std::size_t n, const std::vector<std::size_t>& gaps) {
    const double count = static_cast<double>(n);
    const double centre = 0.5 * (count - 1.0);
    double sum = 0.0;
    double squares = count * (count * count - 1.0) / 12.0;
    for (const std::size_t i : gaps) {
        const double t = static_cast<double>(i) - centre;
        sum -= t;
        squares -= t * t;
    }
    return squares - sum * sum / (count - static_cast<double>(gaps.size()));
}

double cramerRaoDeviation(const Fit& fit, double used, double spread, double rate) {
    const double noise = fit.residual / (used - 4.0);
    const double amplitude2 = fit.a * fit.a + fit.b * fit.b;
    if (!(amplitude2 > 0.0)) return rate;
    const double snr = amplitude2 / (2.0 * std::max(noise, 1e-300));
    return rate / kTwoPi * std::sqrt(1.0 / (snr * spread));
}

}  // namespace veltrano
