// SPDX-License-Identifier: GPL-3.0-or-later
// .onto files built byte by byte, little-endian, for tests and benchmarks (no test
// framework here).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace veltrano::test {

using Bytes = std::vector<std::uint8_t>;

// Appends fields to b in call order. Each setter returns *this for chaining, and integers are
// written low byte first.
struct OntoBuilder {
    Bytes b;
    OntoBuilder& text(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    OntoBuilder& u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    // Two's-complement bits, so −1 becomes FF FF FF FF.
    OntoBuilder& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    OntoBuilder& u64(std::uint64_t v) {
        // The low 32-bit word first, then the high one.
        u32(static_cast<std::uint32_t>(v));
        return u32(static_cast<std::uint32_t>(v >> 32));
    }
    OntoBuilder& f32(float f) {
        std::uint32_t u = 0;
        // Copies the float's bits unchanged, so NaN payloads, −0.0 and denormals survive.
        std::memcpy(&u, &f, 4);
        return u32(u);
    }
    // A 32-bit byte count, then the characters with no terminator.
    OntoBuilder& lengthText(const std::string& s) { return u32(static_cast<std::uint32_t>(s.size())).text(s); }
};

// Magic, mode 1, a 64-bit rate, then the numerator and denominator texts; 432/1 makes 32 bytes.
inline Bytes v2Fraction(const std::string& num, const std::string& den, std::uint64_t rate) {
    return OntoBuilder().text("VT_ONTO2").i32(1).u64(rate).lengthText(num).lengthText(den).b;
}

// Magic, mode 2, a 64-bit rate and a 64-bit sample count, then four bytes per sample.
inline Bytes v2Trace(const std::vector<float>& samples, std::uint64_t rate) {
    OntoBuilder o;
    o.text("VT_ONTO2").i32(2).u64(rate).u64(samples.size());
    for (float s : samples) o.f32(s);
    return o.b;
}

}  // namespace veltrano::test
