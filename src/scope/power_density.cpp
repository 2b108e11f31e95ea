// SPDX-License-Identifier: GPL-3.0-or-later
// Welch's averaged periodogram in dB, from the measurement's spectrum helper, and the log axis
// the view maps bins onto.
#include "scope/power_density.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "measure/welch.h"

namespace veltrano {

// Doubles from 256 until the size reaches half the rate, so a rate of 48000 gives 32768 (16384 is
// below 24000), and a rate of 0 keeps 256.
std::size_t liveSpectrumSize(std::uint64_t rate) {
    std::size_t n = 256;
    while (static_cast<double>(n) < static_cast<double>(rate) / 2.0) n *= 2;
    return n;
}

Spectrum welchSpectrum(const float* samples, std::size_t count, std::size_t size, std::uint64_t rate,
                       const std::function<bool()>& stop) {
    Spectrum out;
    // Fewer than 16 samples, a zero rate or a size below 16 gives the empty spectrum.
    if (count < 16 || rate == 0 || size < 16) return out;
    // A size longer than the trace halves until it fits, and then one segment is taken: with 1000
    // samples, 4096 becomes 512.
    const bool shrunk = size > count;
    while (size > count) size /= 2;
    // Enough half-overlapping segments to reach the trace's last sample; a short trace is one.
    const std::size_t hop = size / 2;
    // With 1000 samples, size 256 and hop 128: (1000 - 256 + 127) / 128 + 1 = 7 segments.
    const std::size_t segments = shrunk ? 1 : (count - size + hop - 1) / hop + 1;
    const std::vector<double> power = welchPowerSum(samples, count, 0.0, size, size, segments, stop);
    if (power.empty()) return out;
    // A sine of amplitude A leaves A x windowSum / 2 in its bin: scaled so that it reads A.
    const double windowSum = HannWindow(size).sum();
    // The summed power of a bin holds A² x windowSum² / 4 per segment, so 4 / (windowSum² x
    // segments) turns it into A², and a sine of amplitude 1 reads 0 dB.
    const double scale = 4.0 / (windowSum * windowSum * static_cast<double>(segments));
    out.rate = rate;
    out.size = size;
    out.segments = segments;
    out.db.resize(power.size());
    for (std::size_t b = 0; b < power.size(); ++b) {
        const double p = power[b] * scale;
        // Zero power, and any level below the floor, read as kSpectrumFloorDb.
        out.db[b] = p > 0.0 ? std::max(kSpectrumFloorDb, static_cast<float>(10.0 * std::log10(p))) : kSpectrumFloorDb;
    }
    return out;
}

// Bin 0 is skipped, and 0 is returned when no bin lies within the range; on equal levels the
// lowest bin wins.
std::size_t peakBin(const Spectrum& spectrum, double lowHz, double highHz) {
    std::size_t best = 0;
    float bestDb = -1e30f;
    for (std::size_t b = 1; b < spectrum.db.size(); ++b) {
        const double hz = spectrum.binHz(b);
        if (hz < lowHz || hz > highHz) continue;
        if (spectrum.db[b] > bestDb) {
            bestDb = spectrum.db[b];
            best = b;
        }
    }
    return best;
}

float spectrumDbAt(const Spectrum& spectrum, double hz) {
    const std::vector<float>& db = spectrum.db;
    if (db.empty() || spectrum.rate == 0) return kSpectrumFloorDb;
    const double last = static_cast<double>(db.size() - 1);
    // With size 1024 at 48000 Hz, 1000 Hz falls at bin 21.33: p1 is bin 21, p2 is bin 22 and t is
    // 0.33.
    const double bin = std::clamp(hz * static_cast<double>(spectrum.size) / static_cast<double>(spectrum.rate), 0.0, last);
    const auto b = static_cast<std::size_t>(bin);
    // Neighbours past either end repeat the edge bin.
    const auto at = [&](std::ptrdiff_t i) {
        return static_cast<double>(db[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(i, 0, static_cast<std::ptrdiff_t>(db.size()) - 1))]);
    };
    const auto i = static_cast<std::ptrdiff_t>(b);
    const double p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
    const double t = bin - static_cast<double>(b);
    // Catmull-Rom between p1 and p2, its tangents from the neighbours.
    const double value = p1 + 0.5 * t * (p2 - p0 + t * (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3 + t * (3.0 * (p1 - p2) + p3 - p0)));
    return static_cast<float>(value);
}

double logAxisPosition(double hz, double lowHz, double highHz) {
    // 0 at lowHz and 1 at highHz; over 20 to 20000 Hz, 200 Hz sits at 1/3.
    return std::log(hz / lowHz) / std::log(highHz / lowHz);
}

double logAxisFrequency(double position, double lowHz, double highHz) {
    return lowHz * std::pow(highHz / lowHz, position);
}

std::vector<double> spectrumTicks(double lowHz, double highHz) {
    std::vector<double> ticks;
    // Ticks are 1, 2 and 5 per decade from 10 Hz, with a 0.1% margin at the ends; 20 to 20000 Hz
    // gives 20, 50, 100, …, 10000, 20000.
    for (double decade = 10.0; decade <= highHz; decade *= 10.0) {
        for (const double m : {1.0, 2.0, 5.0}) {
            const double hz = decade * m;
            if (hz >= lowHz * 0.999 && hz <= highHz * 1.001) ticks.push_back(hz);
        }
    }
    return ticks;
}

const char* tickLabel(double hz, char (&text)[16]) {
    const bool kilo = hz >= 1000.0;
    const double value = kilo ? hz / 1000.0 : hz;
    // Three significant digits, with two bytes kept for the "k" and the terminator; 2000 reads
    // "2k".
    const auto [end, error] = std::to_chars(text, text + sizeof text - 2, value, std::chars_format::general, 3);
    char* p = error == std::errc() ? end : text;
    if (kilo) *p++ = 'k';
    *p = '\0';
    return text;
}

}  // namespace veltrano
