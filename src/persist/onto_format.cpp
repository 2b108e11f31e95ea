// SPDX-License-Identifier: GPL-3.0-or-later
// Byte layout of .onto files: explicit little-endian fields, every read checked
// against the bytes that remain, nothing allocated beyond what the file holds.
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "bigmath/big_fraction.h"
#include "persist/onto_file.h"

namespace veltrano {
namespace {

constexpr char kMagicV1[8] = {'V', 'T', '_', 'O', 'N', 'T', 'O', '1'};
constexpr char kMagicV2[8] = {'V', 'T', '_', 'O', 'N', 'T', 'O', '2'};

std::uint32_t loadLittle32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

struct ByteReader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;

    std::size_t remaining() const { return size - pos; }

    bool bytes(std::size_t n, const std::uint8_t*& out) {
        if (n > remaining()) return false;
        out = data + pos;
        pos += n;
        return true;
    }
    bool u32(std::uint32_t& v) {
        const std::uint8_t* p = nullptr;
        if (!bytes(4, p)) return false;
        v = loadLittle32(p);
        return true;
    }
    bool i32(std::int32_t& v) {
        std::uint32_t u = 0;
        if (!u32(u)) return false;
        v = static_cast<std::int32_t>(u);  // two's complement
        return true;
    }
    bool u64(std::uint64_t& v) {
        std::uint32_t lo = 0;
        std::uint32_t hi = 0;
        if (!u32(lo) || !u32(hi)) return false;
        v = static_cast<std::uint64_t>(hi) << 32 | lo;
        return true;
    }
    // A length-prefixed text, refused above `maxLength` before anything is copied.
    bool text(std::size_t maxLength, std::string_view& out) {
        std::uint32_t length = 0;
        const std::uint8_t* p = nullptr;
        if (!u32(length) || length > maxLength || !bytes(length, p)) return false;
        out = std::string_view(reinterpret_cast<const char*>(p), length);
        return true;
    }
};

struct ByteWriter {
    std::vector<std::uint8_t> out;

    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void u64(std::uint64_t v) {
        u32(static_cast<std::uint32_t>(v));
        u32(static_cast<std::uint32_t>(v >> 32));
    }
    void raw(const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    }
    void text(const std::string& s) {
        u32(static_cast<std::uint32_t>(s.size()));
        raw(s.data(), s.size());
    }
};

std::uint32_t floatBits(float f) {
    std::uint32_t u = 0;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

bool sampleRateInRange(std::uint64_t rate) {
    return rate >= static_cast<std::uint64_t>(kMinSampleRate) && rate <= static_cast<std::uint64_t>(kMaxSampleRate);
}

float bitsFloat(std::uint32_t u) {
    float f = 0.0f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

bool readFraction(ByteReader& in, OntoContent& c) {
    std::string_view numText;
    std::string_view denText;
    if (!in.text(kMaxOntoStoredText, numText) || !in.text(kMaxOntoStoredText, denText)) return false;
    if (c.version == 2) {
        try {
            c.numerator = BigInt::fromString(numText);
            c.denominator = BigInt::fromString(denText);
        } catch (const std::invalid_argument&) {
            return false;
        }
    } else {
        c.scale = kDefaultOntoScale;
        // Only the whole trailing scale may be missing; a part of it is a cut-off field.
        if (in.remaining() != 0 && !in.i32(c.scale)) return false;
        if (c.scale < 0 || c.scale > kMaxOntoScale) return false;
        c.numerator = parseScaledDecimal(numText, c.scale);
        c.denominator = parseScaledDecimal(denText, c.scale);
    }
    return c.numerator.digitCount() <= kMaxOntoDigits && c.denominator.digitCount() <= kMaxOntoDigits;
}

bool readTrace(ByteReader& in, OntoContent& c) {
    std::uint64_t count = 0;
    if (!in.u64(count) || count > in.remaining() / 4 || count > kMaxTraceSamples) return false;
    const std::uint8_t* p = nullptr;
    in.bytes(static_cast<std::size_t>(count) * 4, p);  // cannot fail: checked against what remains
    std::vector<float> samples(static_cast<std::size_t>(count));
    for (float& s : samples) {
        s = bitsFloat(loadLittle32(p));
        p += 4;
    }
    c.samples = TraceBuffer(std::move(samples));
    return true;
}

}  // namespace

bool startsWithOntoMagic(const std::uint8_t* data, std::size_t size) {
    return size >= kOntoMagicBytes &&
           (std::memcmp(data, kMagicV1, kOntoMagicBytes) == 0 || std::memcmp(data, kMagicV2, kOntoMagicBytes) == 0);
}

std::optional<OntoContent> parseOntoBytes(const std::uint8_t* data, std::size_t size) {
    ByteReader in{data, size};
    const std::uint8_t* magic = nullptr;
    if (!in.bytes(8, magic)) return std::nullopt;
    OntoContent c;
    if (std::memcmp(magic, kMagicV2, 8) == 0) {
        c.version = 2;
    } else if (std::memcmp(magic, kMagicV1, 8) == 0) {
        c.version = 1;
    } else {
        return std::nullopt;
    }
    std::int32_t storedMode = 0;
    if (!in.i32(storedMode)) return std::nullopt;
    c.mode = static_cast<GeneratorMode>(storedMode);
    if (c.version == 2) {
        // Only a rate the panel can set: any other is damage or a trap (2^32 + 48000 is 48000
        // to a 32-bit field) and would reach every product of a rate and a length later on.
        if (!in.u64(c.sampleRate) || !sampleRateInRange(c.sampleRate)) return std::nullopt;
    } else {
        std::int32_t rate = 0;
        if (!in.i32(rate)) return std::nullopt;
        c.sampleRate = rate < 1 ? 48000 : static_cast<std::uint64_t>(rate);
    }
    bool ok = false;
    if (c.mode == GeneratorMode::Fraction) {
        ok = readFraction(in, c);
    } else if (c.mode == GeneratorMode::Trace) {
        ok = readTrace(in, c);
    }
    if (!ok) return std::nullopt;
    return c;
}

std::optional<std::vector<std::uint8_t>> encodeOntoBytes(const GeneratorState& generator) {
    if (generator.mode != GeneratorMode::Fraction && generator.mode != GeneratorMode::Trace) return std::nullopt;
    if (generator.mode == GeneratorMode::Fraction &&
        (generator.numerator.digitCount() > kMaxOntoDigits || generator.denominator.digitCount() > kMaxOntoDigits)) {
        return std::nullopt;
    }
    if (generator.mode == GeneratorMode::Trace && generator.trace.size() > kMaxTraceSamples) return std::nullopt;
    if (!sampleRateInRange(generator.sampleRate)) return std::nullopt;
    ByteWriter w;
    w.raw(kMagicV2, 8);
    w.u32(static_cast<std::uint32_t>(generator.mode));
    w.u64(generator.sampleRate);
    if (generator.mode == GeneratorMode::Fraction) {
        w.text(generator.numerator.toString());
        w.text(generator.denominator.toString());
    } else {
        w.out.reserve(w.out.size() + 8 + 4 * generator.trace.size());
        w.u64(generator.trace.size());
        for (float s : generator.trace) w.u32(floatBits(s));
    }
    return std::move(w.out);
}

}  // namespace veltrano
