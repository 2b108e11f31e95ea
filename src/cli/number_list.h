// SPDX-License-Identifier: GPL-3.0-or-later
// Option values made of finite numbers joined by colons ("20:20000", "20:20000:3"), read with
// std::from_chars so that no locale changes them.
#pragma once

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace veltrano {

// Exactly `count` finite numbers separated by ':', nothing else; or nothing.
inline std::optional<std::vector<double>> colonNumbers(const std::string& text, std::size_t count) {
    std::vector<double> values;
    const char* p = text.data();
    const char* end = p + text.size();
    while (values.size() < count) {
        double v = 0.0;
        const auto [next, error] = std::from_chars(p, end, v);
        if (error != std::errc() || !std::isfinite(v)) return std::nullopt;
        values.push_back(v);
        p = next;
        if (values.size() < count) {
            if (p == end || *p != ':') return std::nullopt;
            ++p;
        }
    }
    if (p != end) return std::nullopt;
    return values;
}

}  // namespace veltrano
