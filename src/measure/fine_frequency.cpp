// SPDX-License-Identifier: GPL-3.0-or-later
// Fine frequency measurement in three steps:
//  1. Coarse: the peak of the power spectrum of the whole Hann-windowed trace (FFTW,
//     zero-padded to a length FFTW does fast), refined between bins by Gaussian
//     (log-parabolic) interpolation of the three largest magnitudes. A line at a whole
//     fraction of the peak's frequency makes the peak a partial of that fundamental.
//  2. Fine: Gauss-Newton nonlinear least squares of x[n] = a cos wt + b sin wt + c, the
//     maximum-likelihood estimator of one real sinusoid in white Gaussian noise
//     (Rife & Boorstyn, "Single-tone parameter estimation from discrete-time
//     observations", IEEE Trans. IT-20, 1974; Kay, "Fundamentals of Statistical Signal
//     Processing I", 1993, sec. 7.10). The constant term absorbs a DC offset.
//  3. Uncertainty: the Cramer-Rao bound for a single real sinusoid (Kay, eq. 3.41),
//     var(f) = 12 fs^2 / ((2 pi)^2 SNR N (N^2 - 1)), with the SNR = A^2 / (2 sigma^2)
//     estimated from the fitted amplitude and the residual of the fit. The bound holds for
//     white noise only: the residual's spectrum near the tone is looked at, and where it
//     stands above its white level (a second tone, a lossy codec's shaped noise, the lines of
//     a quantised periodic signal) the uncertainty grows with it and a warning says so.
// A trace the model does not describe gives no number rather than a phantom: the peak must
// be a spectral line (step 1) and the sinusoid must explain the trace (after step 2). A long
// trace that shows no tone as a whole is looked at in overlapping blocks, and the block where
// a line stands out most is measured alone.
// Non-finite samples are gaps: the mean of the others stands in for them in the transforms
// and the start, and their residuals are taken out of the fit.
#include "measure/fine_frequency.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <memory>
#include <new>
#include <optional>

#include "base/number_text.h"
#include "measure/fftw_plan.h"
#include "measure/spectrum.h"

namespace veltrano {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kLowestHz = 20.0;
constexpr double kHighestFraction = 0.45;
// Traces up to this length get one transform at once. A longer one is first looked at
// cheaply, in the average of up to kMaxSegments segments of kSegment samples; only when that
// shows no line does it get one transform of up to kWholeTransformLimit samples (87 s at
// 48000 Hz), so that a weak steady tone gains from every sample, and past that the average
// of segments that long. The whole transform costs ten times the average, mostly in FFTW's
// twiddle tables and in first touches of the memory.
constexpr std::size_t kQuickLimit = 65536;
constexpr std::size_t kSegment = 16384;
constexpr std::size_t kMaxSegments = 32;
constexpr std::size_t kWholeTransformLimit = std::size_t{1} << 22;
// Shorter traces carry too few cycles of anything in band to fit four parameters.
constexpr std::size_t kMinSamples = 64;
// Peak power over the median bin power. White noise alone reaches about 21x the median
// once in a million bins; 50x (17 dB) leaves room for an hour of capture.
constexpr double kDetectionRatio = 50.0;
// A line's neighbourhood: the bins this far from its peak. Hann's main lobe spans two bins
// either side; from the third on, a tone's leakage stays below -31 dB.
constexpr std::size_t kNearBins = 3;
constexpr std::size_t kFarBins = 8;
constexpr int kMaxIterations = 8;
// The highest partial a stronger peak is taken for, over a line at its fraction no more than
// 40 dB below it.
constexpr int kMaxPartial = 8;
constexpr double kLeastFundamental = 1e-4;
// How far around the tone its residual is looked at for colour, in Hz; and how far below
// the tone's amplitude a residual is the float rounding of the trace, not worth looking at.
constexpr double kColourBandHz = 50.0;
constexpr double kRoundingLevel = 1.0 / (1 << 22);
// Above white noise's level near the tone by this much more than its largest draw among the
// bins looked at (ln of their count), the residual is not white noise: chance gives that
// once in 160000 measurements.
constexpr double kColourMargin = 12.0;
// Samples per block in the fit: sines come from a table of one block times the block's
// start, so no error accumulates along the trace and the loop carries no recurrence.
constexpr std::size_t kBlock = 512;

struct Coarse {
    bool found = false;
    double bin = 0.0;  // interpolated peak position, in bins of the transform length
    std::size_t length = 0;
    int partial = 1;   // the peak is this partial of the fundamental at bin / partial
    double strength = 0.0;  // the peak's power over the median bin's
};

// The median of the bins kNearBins..kFarBins from `peak` on either side (bin 0 left out):
// the noise around a line, where its own leakage no longer reaches.
double neighbourhoodFloor(const std::vector<double>& power, std::size_t peak) {
    std::array<double, 2 * (kFarBins - kNearBins + 1)> around{};
    std::size_t count = 0;
    for (std::size_t d = kNearBins; d <= kFarBins; ++d) {
        if (peak > d) around[count++] = power[peak - d];
        if (peak + d < power.size()) around[count++] = power[peak + d];
    }
    // Unreachable with kMinSamples; without neighbours nothing shows a line.
    if (count == 0) return power[peak];
    const auto middle = around.begin() + static_cast<std::ptrdiff_t>(count / 2);
    std::nth_element(around.begin(), middle, around.begin() + static_cast<std::ptrdiff_t>(count));
    return *middle;
}

// Power spectrum of the Hann-windowed trace minus its mean: one transform of the whole
// trace when it is no longer than `length`, zero-padded to a length FFTW does fast; beyond
// that the average over segments of `length` samples spread over the trace (Welch), at most
// `most` of them, overlapping where they must to cover it all. `transformLength` receives
// the transform's length, which the bins divide.
std::vector<double> powerSpectrum(const std::vector<float>& trace, double mean, std::size_t length, std::size_t most,
                                  std::size_t& transformLength) {
    const std::size_t n = trace.size();
    const bool whole = n <= length;
    if (whole) length = n;
    transformLength = whole ? fastLength(n) : length;
    const std::size_t segments = whole ? 1 : std::min(most, (n + length - 1) / length);
    return welchPowerSum(trace.data(), n, mean, length, transformLength, segments);
}

// A line at `bin`: far above the median bin (the noise floor) and above its neighbourhood.
// A step's, a pulse's or a drift's spectrum is broad, so its highest bin has neighbours
// within a few dB, where a line's fall below its leakage.
bool isLine(const std::vector<double>& power, double median, std::size_t bin) {
    return power[bin] >= kDetectionRatio * median && power[bin] >= kDetectionRatio * neighbourhoodFloor(power, bin);
}

// The peak at `peak` refined between bins.
double interpolatedBin(const std::vector<double>& power, std::size_t peak) {
    double delta = 0.0;
    if (peak + 1 < power.size()) {
        const double lm = std::log(std::max(power[peak - 1], 1e-300));
        const double l0 = std::log(power[peak]);
        const double lp = std::log(std::max(power[peak + 1], 1e-300));
        const double curvature = lm - 2.0 * l0 + lp;
        if (curvature < 0.0) delta = std::clamp(0.5 * (lm - lp) / curvature, -0.5, 0.5);
    }
    return static_cast<double>(peak) + delta;
}

// The partial that the peak at `bin` is, as a tuner names it: the highest k for which a line
// stands at bin / k, within half a bin, no lower than `lowestBin`.
int partialOf(const std::vector<double>& power, double median, double bin, double lowestBin) {
    for (int k = kMaxPartial; k >= 2; --k) {
        const double target = bin / k;
        if (target < std::max(lowestBin, 2.0)) continue;
        const auto centre = static_cast<std::size_t>(std::lround(target));
        std::size_t best = centre;
        for (const std::size_t j : {centre - 1, centre + 1}) {
            if (j >= 2 && j < power.size() && power[j] > power[best]) best = j;
        }
        // A fundamental a tuner hears: not the rounding's lines of a clean periodic tone, far
        // below it.
        if (best < 2 || power[best] < kLeastFundamental * power[static_cast<std::size_t>(std::lround(bin))] ||
            !isLine(power, median, best)) {
            continue;
        }
        if (std::fabs(interpolatedBin(power, best) - target) <= 0.5) return k;
    }
    return 1;
}

// The strongest line of a power spectrum of `m`-sample bins, and which partial it is; not
// found when the strongest peak is no line. Fundamentals below 20 Hz are not considered.
Coarse strongestLine(const std::vector<double>& power, std::size_t m, double rate) {
    const std::size_t bins = power.size();
    if (bins < 3) return {};
    // Bin 0 holds what is left of the offset.
    std::size_t peak = 1;
    for (std::size_t j = 2; j < bins; ++j) {
        if (power[j] > power[peak]) peak = j;
    }
    if (!(power[peak] > 0.0)) return {};
    // The median bin is the noise floor.
    std::vector<double> sorted(power.begin() + 1, power.end());
    const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
    std::nth_element(sorted.begin(), middle, sorted.end());
    const double median = *middle;
    // Only a line is a tone. Bin 1 is where an offset, a step, a drift or a decay leaks from
    // DC, within Hann's main lobe: a maximum there cannot be told from them.
    if (peak < 2 || !isLine(power, median, peak)) return {};
    Coarse c;
    c.found = true;
    c.bin = interpolatedBin(power, peak);
    c.length = m;
    c.partial = partialOf(power, median, c.bin, kLowestHz * static_cast<double>(m) / rate - 1.0);
    c.strength = power[peak] / median;
    return c;
}

Coarse coarsePeak(const std::vector<float>& trace, double mean, double rate) {
    std::size_t m = 0;
    if (trace.size() > kQuickLimit) {
        const std::vector<double> averaged = powerSpectrum(trace, mean, kSegment, kMaxSegments, m);
        const Coarse quick = strongestLine(averaged, m, rate);
        if (quick.found) return quick;
    }
    const std::vector<double> whole = powerSpectrum(trace, mean, kWholeTransformLimit, trace.size(), m);
    return strongestLine(whole, m, rate);
}

// A stretch of a trace where a line stands out.
struct Stretch {
    std::size_t first = 0;
    std::size_t length = 0;
};

// Where in a long trace a line stands out most: in blocks of kQuickLimit samples and of four
// and sixteen times that, each overlapping the next by half, so that any stretch up to half
// a block long lies whole in one. A tone in only part of the trace is diluted by the rest in
// every transform of the whole; here it stands as far out as in its own stretch, to within
// the half of a block it may leave empty.
std::optional<Stretch> strongestStretch(const std::vector<float>& trace, double mean, double rate) {
    const std::size_t n = trace.size();
    std::optional<Stretch> best;
    double strongest = 0.0;
    for (std::size_t length = kQuickLimit; length < n && length <= kQuickLimit * 16; length *= 4) {
        HannPowerSpectrum spectrum(length, length);
        if (!spectrum.planned()) return std::nullopt;
        std::vector<double> power(spectrum.bins());
        const std::size_t hop = length / 2;
        for (std::size_t first = 0;; first += hop) {
            // The last block ends with the trace.
            first = std::min(first, n - length);
            std::fill(power.begin(), power.end(), 0.0);
            spectrum.addPower(trace.data() + first, mean, power.data());
            const Coarse line = strongestLine(power, length, rate);
            if (line.found && line.strength > strongest) {
                strongest = line.strength;
                best = Stretch{first, length};
            }
            if (first + length >= n) break;
        }
    }
    return best;
}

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

// The model's parameters; time is centred on the trace so that the frequency and the
// phase are nearly uncorrelated.
struct Fit {
    double omega = 0.0;  // radians per sample
    double a = 0.0, b = 0.0, c = 0.0;
    double residual = 0.0;  // sum of squared residuals at these parameters
};

// One pass over the trace: the Gauss-Newton normal equations at `fit` (columns cos, sin,
// 1 and the derivative in omega) and the residual. Returns the step and the residual it
// leads to: exactly so in a, b and c, in which the model is linear, and to second order in
// omega.
bool gaussNewtonStep(const std::vector<float>& trace, const std::vector<std::size_t>& gaps, Fit& fit,
                     std::array<double, 4>& step, double& residualAfter) {
    const std::size_t n = trace.size();
    const double centre = 0.5 * static_cast<double>(n - 1);
    std::array<double, kBlock> tableCos;
    std::array<double, kBlock> tableSin;
    for (std::size_t j = 0; j < kBlock; ++j) {
        tableCos[j] = std::cos(fit.omega * static_cast<double>(j));
        tableSin[j] = std::sin(fit.omega * static_cast<double>(j));
    }
    // Accumulators: cc cs c1 cd ss s1 sd d1 dd | rc rs r1 rd | rr
    std::array<double, 14> total{};
    for (std::size_t start = 0; start < n; start += kBlock) {
        const std::size_t end = std::min(n, start + kBlock);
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
// segments of kSegment samples: the segments' phases advance by the frequency error times
// their spacing, and a weighted straight line through the unwrapped phases gives that
// error (Tretter, "Estimating the frequency of a noisy sinusoid by linear regression",
// IEEE Trans. IT-31, 1985). The coarse error of a tenth of a bin of the transform keeps each
// step well below half a turn in segments of an eighth of it; segments longer than kSegment
// hold more of a weak tone, so that its phases stand clear of the noise's. The line's value
// at the centre gives the phase, the magnitudes the amplitude.
void startFromPhases(const std::vector<float>& trace, double mean, std::size_t transformLength, Fit& fit) {
    const std::size_t n = trace.size();
    const double w0 = fit.omega;
    const std::size_t length = std::min(n, std::max(kSegment, transformLength / 8));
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

// The sum of (t - mean t)^2 over the samples of an n-sample trace outside `gaps`: the
// bound's N (N^2 - 1) / 12 (Kay, eq. 3.41), which gaps make smaller.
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

// Standard deviation of the frequency in Hz from the fit's amplitude and residual over
// `used` samples whose times spread as `spread` (timeSpread).
double cramerRaoDeviation(const Fit& fit, double used, double spread, double rate) {
    const double noise = fit.residual / (used - 4.0);
    const double amplitude2 = fit.a * fit.a + fit.b * fit.b;
    if (!(amplitude2 > 0.0)) return rate;
    const double snr = amplitude2 / (2.0 * std::max(noise, 1e-300));
    return rate / kTwoPi * std::sqrt(1.0 / (snr * spread));
}

// The residual near the tone against white noise's level there: the largest of its bins
// within `bandHz` over that level, and how many bins were looked at. The residual is
// demodulated at the tone and filtered down to a rate of 8 x kColourBandHz by a cubic
// B-spline, four boxcars in a row: its nulls sit on every multiple of that rate, where what
// would fold into the band comes from, so the other partials stay out of it. The filtered
// values are transformed, zero-padded to twice their count. For white noise of variance s2
// over N samples every bin's power is exponential with mean N s2 (a little less at the
// band's edge), so a ratio is one draw of it.
struct Colour {
    double peak = 0.0;
    std::size_t bins = 0;
};

std::vector<double> cubicBSpline(std::size_t step) {
    std::vector<double> kernel(1, 1.0);
    for (int k = 0; k < 4; ++k) {
        std::vector<double> wider(kernel.size() + step - 1, 0.0);
        for (std::size_t i = 0; i < kernel.size(); ++i) {
            for (std::size_t j = 0; j < step; ++j) wider[i + j] += kernel[i] / static_cast<double>(step);
        }
        kernel = std::move(wider);
    }
    // Shifted by whole steps, the copies add up to one everywhere: a sample weighs one in all.
    for (double& h : kernel) h *= static_cast<double>(step);
    return kernel;
}

Colour residualColour(const std::vector<float>& trace, const std::vector<std::size_t>& gaps, const Fit& fit, double used,
                      double rate, double bandHz) {
    const std::size_t n = trace.size();
    const double centre = 0.5 * static_cast<double>(n - 1);
    const std::size_t step = std::max<std::size_t>(1, static_cast<std::size_t>(rate / (8.0 * kColourBandHz)));
    const std::vector<double> kernel = cubicBSpline(step);
    const std::size_t sums = (n + kernel.size() - 1) / step + 1;
    const std::size_t m = fastLength(2 * sums);
    auto in = fftwArray<fftw_complex>(m);
    auto out = fftwArray<fftw_complex>(m);
    const FftwPlan plan = planComplexForward(static_cast<int>(m), in.get(), out.get(), FFTW_ESTIMATE);
    if (!plan) return {};
    for (std::size_t k = 0; k < m; ++k) in[k][0] = in[k][1] = 0.0;
    std::array<double, kBlock> tableCos;
    std::array<double, kBlock> tableSin;
    for (std::size_t j = 0; j < kBlock; ++j) {
        tableCos[j] = std::cos(fit.omega * static_cast<double>(j));
        tableSin[j] = std::sin(fit.omega * static_cast<double>(j));
    }
    std::size_t gap = 0;  // the next gap, in `gaps`' rising order
    for (std::size_t start = 0; start < n; start += kBlock) {
        const std::size_t end = std::min(n, start + kBlock);
        const double t0 = static_cast<double>(start) - centre;
        const double c0 = std::cos(fit.omega * t0);
        const double s0 = std::sin(fit.omega * t0);
        for (std::size_t i = start; i < end; ++i) {
            // A gap holds no residual.
            if (gap < gaps.size() && gaps[gap] == i) {
                ++gap;
                continue;
            }
            const std::size_t j = i - start;
            const double c = c0 * tableCos[j] - s0 * tableSin[j];
            const double s = s0 * tableCos[j] + c0 * tableSin[j];
            const double r = static_cast<double>(trace[i]) - fit.a * c - fit.b * s - fit.c;
            // Output k holds the samples from k * step on, the kernel's length of them.
            const std::size_t lastOutput = i / step;
            for (std::size_t k = lastOutput + 1; k-- > 0;) {
                const std::size_t offset = i - k * step;
                if (offset >= kernel.size()) break;
                in[k][0] += kernel[offset] * r * c;
                in[k][1] -= kernel[offset] * r * s;
            }
        }
    }
    fftw_execute(plan.get());
    const double white = fit.residual / (used - 4.0) * used;
    if (!(white > 0.0)) return {};
    const double binHz = rate / static_cast<double>(step * m);
    Colour colour;
    for (std::size_t k = 0; k < m; ++k) {
        const double index = k < m / 2 ? static_cast<double>(k) : static_cast<double>(k) - static_cast<double>(m);
        if (std::fabs(index * binHz) > bandHz) continue;
        colour.peak = std::max(colour.peak, (out[k][0] * out[k][0] + out[k][1] * out[k][1]) / white);
        ++colour.bins;
    }
    return colour;
}

// The step of the grid all of the trace's finite samples lie on, when it is that of integer
// samples of at most 24 bits (2^-15 for 16-bit); 0 otherwise.
double gridStep(const std::vector<float>& trace) {
    int lowest = 0;  // the exponent of the lowest bit set in any sample
    bool any = false;
    for (const float x : trace) {
        if (x == 0.0f || !std::isfinite(x)) continue;
        int exponent = 0;
        const float fraction = std::frexp(x, &exponent);
        auto bits = static_cast<std::uint32_t>(std::fabs(fraction) * 16777216.0f);  // 24 bits, exact
        int low = exponent - 24;
        while ((bits & 1U) == 0) {
            bits >>= 1;
            ++low;
        }
        lowest = any ? std::min(lowest, low) : low;
        any = true;
        if (lowest < -23) return 0.0;
    }
    return any ? std::ldexp(1.0, lowest) : 0.0;
}

FineEstimate notMeasured(FineStatus status) {
    FineEstimate e;
    e.status = status;
    e.message = status == FineStatus::OutOfBand ? kOutOfBandMessage : kNoToneMessage;
    return e;
}

// Judged on the fine figure with its uncertainty, so that a tone exactly at an edge is in,
// whichever side of it the fit's last digits fall.
bool inBand(double hz, double deviation, double rate) {
    const double slack = 3.0 * deviation + 1e-12 * hz;
    return hz + slack >= kLowestHz && hz - slack <= kHighestFraction * rate;
}

// `value` rounded up at `decimals` decimals, as text: the rounding works on the shortest
// decimal form of `value`, so that 1.3e-6 stays 0.0000013 and 1.22e-6 becomes 0.0000013.
std::string roundedUpText(double value, int decimals) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (error != std::errc() || !std::isfinite(value)) return fixedText(value, decimals);
    const std::string text(buffer, end);
    const std::size_t e = text.find('e');
    std::string digits;
    for (std::size_t i = 0; i < e; ++i) {
        if (text[i] != '.') digits.push_back(text[i]);
    }
    int exponent = 0;
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
    // value * 10^decimals = digits * 10^shift
    const int shift = exponent - static_cast<int>(digits.size()) + 1 + decimals;
    std::string units;
    bool remainder = false;
    if (shift >= 0) {
        units = digits + std::string(static_cast<std::size_t>(shift), '0');
    } else {
        const auto keep = static_cast<std::ptrdiff_t>(digits.size()) + shift;
        units = keep > 0 ? digits.substr(0, static_cast<std::size_t>(keep)) : std::string();
        const auto dropped = static_cast<std::size_t>(std::max<std::ptrdiff_t>(keep, 0));
        remainder = digits.find_first_not_of('0', dropped) != std::string::npos;
    }
    if (units.empty()) units = "0";
    if (remainder) {
        std::size_t i = units.size();
        while (i > 0 && units[i - 1] == '9') units[--i] = '0';
        if (i == 0) {
            units.insert(units.begin(), '1');
        } else {
            ++units[i - 1];
        }
    }
    const auto width = static_cast<std::size_t>(decimals) + 1;
    if (units.size() < width) units.insert(0, width - units.size(), '0');
    if (decimals > 0) units.insert(units.size() - static_cast<std::size_t>(decimals), ".");
    return units;
}

// Decimals that show the uncertainty with two significant digits once rounded up (0 to 12).
int decimalsFor(double uncertainty) {
    if (!(uncertainty > 0.0) || !std::isfinite(uncertainty)) return 12;
    int decimals = std::clamp(1 - static_cast<int>(std::floor(std::log10(uncertainty))), 0, 12);
    // 9.96e-7 rounds up to 0.0000010, not to 0.00000100.
    const std::string shown = roundedUpText(uncertainty, decimals);
    const std::size_t first = shown.find_first_not_of("0.");
    if (decimals > 0 && first != std::string::npos &&
        std::count_if(shown.begin() + static_cast<std::ptrdiff_t>(first), shown.end(), [](char c) { return c != '.'; }) > 2) {
        --decimals;
    }
    return decimals;
}

// The measurement of `trace`, whose samples at `gaps` are fillers holding `mean`, the mean
// of the others, about which their squares sum to `squaresAboutMean`.
FineEstimate measureWithGaps(const std::vector<float>& trace, const std::vector<std::size_t>& gaps, double mean,
                             double squaresAboutMean, double r) {
    const std::size_t n = trace.size();
    const double used = static_cast<double>(n - gaps.size());
    const Coarse coarse = coarsePeak(trace, mean, r);
    if (!coarse.found) return notMeasured(FineStatus::NoTone);
    const double binHz = r / static_cast<double>(coarse.length);
    const double coarseHz = coarse.bin * binHz / coarse.partial;
    // A bin of margin: the fit may still bring a tone near the edge inside.
    if (coarseHz < kLowestHz - binHz || coarseHz > kHighestFraction * r + binHz) {
        return notMeasured(FineStatus::OutOfBand);
    }

    Fit fit;
    fit.omega = kTwoPi * coarse.bin / static_cast<double>(coarse.length);
    const double start = fit.omega;
    startFromPhases(trace, mean, coarse.length, fit);
    // Gauss-Newton from there, staying within two coarse bins of the peak.
    const double limit = 2.0 * kTwoPi / static_cast<double>(coarse.length);
    const double spread = timeSpread(n, gaps);
    double deviation = binHz;
    for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
        std::array<double, 4> step{};
        double residualAfter = 0.0;
        if (!gaussNewtonStep(trace, gaps, fit, step, residualAfter)) break;
        deviation = cramerRaoDeviation(fit, used, spread, r);
        if (!std::all_of(step.begin(), step.end(), [](double v) { return std::isfinite(v); })) break;
        if (std::fabs(fit.omega + step[3] - start) > limit) break;
        fit.a += step[0];
        fit.b += step[1];
        fit.c += step[2];
        fit.omega += step[3];
        // The next pass measures the residual afresh; after the last step the test below
        // reads this prediction.
        fit.residual = residualAfter;
        const double moveHz = std::fabs(step[3]) * r / kTwoPi;
        if (moveHz < 1e-2 * deviation || moveHz < 1e-13 * fit.omega * r) break;
    }
    // The sinusoid must explain the trace: the variance it takes out, per its two degrees of
    // freedom, against the residual's per degree of freedom is the F statistic of the
    // likelihood-ratio test for a sinusoid in white Gaussian noise of unknown level (Kay,
    // "Fundamentals of Statistical Signal Processing II", 1998). For a tone in white noise it
    // is N SNR / 2, about the peak over the median bin, so it has the same bound; unlike the
    // window, which hides the trace's ends, it weighs every sample alike.
    const double noise = fit.residual / (used - 4.0);
    const double explained = 0.5 * (squaresAboutMean - fit.residual);
    if (!(explained >= kDetectionRatio * noise)) return notMeasured(FineStatus::NoTone);
    const double partialHz = fit.omega * r / kTwoPi;
    const double amplitude = std::hypot(fit.a, fit.b);
    FineEstimate e;
    e.partial = coarse.partial;
    e.snr = amplitude * amplitude / (2.0 * std::max(noise, 1e-300));
    // The bound is white noise's; near the tone the residual may hold more. Other partials
    // and the tone's mirror below zero lie half the fundamental away or further.
    if (std::sqrt(noise) > kRoundingLevel * amplitude) {
        const double band = std::min(kColourBandHz, 0.5 * partialHz / coarse.partial);
        const Colour colour = residualColour(trace, gaps, fit, used, r, band);
        if (colour.bins > 0 && colour.peak > std::log(static_cast<double>(colour.bins)) + kColourMargin) {
            deviation *= std::sqrt(colour.peak);
            e.warning = kColouredResidualWarning;
        }
    }
    // A quantised trace holding whole periods of its tone repeats its rounding error: no
    // noise, whatever its level, and the bound no guide to it.
    const double cycles = partialHz * static_cast<double>(n) / r;
    const double cyclesDeviation = deviation * static_cast<double>(n) / r;
    if (e.warning.empty() && gaps.empty() && cycles >= 1.0 &&
        std::fabs(cycles - std::round(cycles)) <= 3.0 * cyclesDeviation + 1e-9 * cycles) {
        const double step = gridStep(trace);
        if (step > 0.0 && std::sqrt(noise) <= step) e.warning = kQuantisedPeriodicWarning;
    }
    e.frequency = partialHz / coarse.partial;
    e.uncertainty = deviation / coarse.partial;
    if (!inBand(e.frequency, e.uncertainty, r)) return notMeasured(FineStatus::OutOfBand);
    e.status = FineStatus::Measured;
    e.message.clear();
    return e;
}

// "Attenzione: tono misurato solo tra 12.30 s e 13.67 s, ..."
std::string stretchWarning(const Stretch& stretch, double rate) {
    const double from = static_cast<double>(stretch.first) / rate;
    const double to = static_cast<double>(stretch.first + stretch.length) / rate;
    return "Attenzione: tono misurato solo tra " + fixedText(from, 2) + " s e " + fixedText(to, 2) +
           " s, dove spicca; nel resto della traccia non si distingue dal rumore.";
}

enum class Stretches { LookAt, Skip };

// The measurement of the whole trace; with Stretches::LookAt, when that finds no tone, of the
// stretch where a line stands out most.
FineEstimate measureTrace(const std::vector<float>& trace, std::uint64_t rate, Stretches stretches) {
    const std::size_t n = trace.size();
    // The samples' sum and their sum of squares, both about the first sample, so that no
    // offset cancels the squares away. Sums of floats cannot overflow a double: only a NaN
    // or an infinity leaves them non-finite, and only then are they taken again without
    // them, the gaps.
    double origin = n > 0 ? static_cast<double>(trace[0]) : 0.0;
    double fromOrigin = 0.0;
    double squares = 0.0;
#pragma omp simd reduction(+ : fromOrigin, squares)
    for (std::size_t i = 0; i < n; ++i) {
        const double d = static_cast<double>(trace[i]) - origin;
        fromOrigin += d;
        squares += d * d;
    }
    std::vector<std::size_t> gaps;
    if (!std::isfinite(fromOrigin + squares)) {
        const auto finite = std::find_if(trace.begin(), trace.end(), [](float x) { return std::isfinite(x); });
        origin = finite == trace.end() ? 0.0 : static_cast<double>(*finite);
        fromOrigin = 0.0;
        squares = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            if (!std::isfinite(trace[i])) {
                gaps.push_back(i);
                continue;
            }
            const double d = static_cast<double>(trace[i]) - origin;
            fromOrigin += d;
            squares += d * d;
        }
    }
    const std::size_t used = n - gaps.size();
    FineEstimate e = notMeasured(FineStatus::NoTone);
    if (used >= kMinSamples && rate > 0) {
        const double count = static_cast<double>(used);
        const double mean = origin + fromOrigin / count;
        const double squaresAboutMean = squares - fromOrigin * fromOrigin / count;
        // Only a trace with gaps needs a copy, with the mean in them.
        std::vector<float> filled;
        if (!gaps.empty()) {
            filled = trace;
            for (const std::size_t i : gaps) filled[i] = static_cast<float>(mean);
        }
        const std::vector<float>& samples = gaps.empty() ? trace : filled;
        const auto r = static_cast<double>(rate);
        // A trace that never moves holds no tone, however long.
        if (squaresAboutMean > 0.0) e = measureWithGaps(samples, gaps, mean, squaresAboutMean, r);
        if (stretches == Stretches::LookAt && e.status == FineStatus::NoTone && n > kQuickLimit && squaresAboutMean > 0.0) {
            if (const std::optional<Stretch> stretch = strongestStretch(samples, mean, r)) {
                const auto first = trace.begin() + static_cast<std::ptrdiff_t>(stretch->first);
                FineEstimate piece = measureTrace(std::vector<float>(first, first + static_cast<std::ptrdiff_t>(stretch->length)),
                                                  rate, Stretches::Skip);
                if (piece.measured()) {
                    piece.warning = stretchWarning(*stretch, r) + (piece.warning.empty() ? "" : " " + piece.warning);
                    return piece;
                }
            }
        }
    }
    e.droppedSamples = gaps.size();
    return e;
}

}  // namespace

FineEstimate measureFineFrequency(const std::vector<float>& trace, std::uint64_t rate) {
    return measureTrace(trace, rate, Stretches::LookAt);
}

std::size_t strongestEstimate(const std::vector<FineEstimate>& estimates) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < estimates.size(); ++i) {
        const FineEstimate& e = estimates[i];
        if (e.measured() && (!estimates[best].measured() || e.snr > estimates[best].snr)) best = i;
    }
    return best;
}

int figureDecimals(double uncertainty) { return decimalsFor(uncertainty); }

std::string fineFigureText(const FineEstimate& estimate) {
    if (!estimate.measured()) return std::string();
    const int decimals = decimalsFor(estimate.uncertainty);
    return fixedText(estimate.frequency, decimals) + " Hz \u00b1 " + roundedUpText(estimate.uncertainty, decimals);
}

std::string fineEstimateText(const FineEstimate& estimate) {
    if (!estimate.measured()) return "Stima fine: " + estimate.message;
    std::string text = "Stima fine: " + fineFigureText(estimate);
    if (estimate.partial > 1) text += " (fondamentale, misurata sulla parziale " + std::to_string(estimate.partial) + ")";
    if (estimate.droppedSamples == 1) text += " (1 campione non finito scartato)";
    if (estimate.droppedSamples > 1) {
        text += " (" + std::to_string(estimate.droppedSamples) + " campioni non finiti scartati)";
    }
    return text;
}

std::string fineFrequencyDecimal(const FineEstimate& estimate) {
    if (!estimate.measured()) return std::string();
    return fixedText(estimate.frequency, decimalsFor(estimate.uncertainty));
}

}  // namespace veltrano
