// SPDX-License-Identifier: GPL-3.0-or-later
// Byte layout of .onto files: explicit little-endian fields, every read checked
// against the bytes that remain, nothing allocated beyond what the file holds.
#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "bigmath/big_fraction.h"
#include "fileio/atomic_write.h"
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

float bitsFloat(std::uint32_t u) {
    float f = 0.0f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

// Samples are stored as little-endian IEEE floats. On a little-endian host that is their
// layout in memory, and a trace is copied whole (an hour of capture at disk speed); elsewhere
// each sample's bytes are put in order one by one.
#if defined(__BYTE_ORDER__) && defined(__ORDER_LITTLE_ENDIAN__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool kLittleEndianHost = true;
#else
constexpr bool kLittleEndianHost = false;
#endif
static_assert(std::numeric_limits<float>::is_iec559 && sizeof(float) == 4, "samples are stored as IEEE binary32");

void decodeSamples(const std::uint8_t* p, float* out, std::size_t count) {
    if (count == 0) return;
    if constexpr (kLittleEndianHost) {
        std::memcpy(out, p, count * 4);
    } else {
        for (std::size_t i = 0; i < count; ++i) out[i] = bitsFloat(loadLittle32(p + 4 * i));
    }
}

void encodeSamples(const float* in, std::uint8_t* out, std::size_t count) {
    if (count == 0) return;
    if constexpr (kLittleEndianHost) {
        std::memcpy(out, in, count * 4);
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t u = floatBits(in[i]);
            for (int b = 0; b < 4; ++b) out[4 * i + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(u >> (8 * b));
        }
    }
}

bool sampleRateInRange(std::uint64_t rate) {
    return rate >= static_cast<std::uint64_t>(kMinSampleRate) && rate <= static_cast<std::uint64_t>(kMaxSampleRate);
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
    decodeSamples(p, samples.data(), samples.size());
    c.samples = TraceBuffer(std::move(samples));
    return true;
}

// Whether the generator holds what a file can store and read back.
bool encodable(const GeneratorState& generator) {
    if (generator.mode != GeneratorMode::Fraction && generator.mode != GeneratorMode::Trace) return false;
    if (generator.mode == GeneratorMode::Fraction &&
        (generator.numerator.digitCount() > kMaxOntoDigits || generator.denominator.digitCount() > kMaxOntoDigits)) {
        return false;
    }
    if (generator.mode == GeneratorMode::Trace && generator.trace.size() > kMaxTraceSamples) return false;
    return sampleRateInRange(generator.sampleRate);
}

// Everything before a trace's samples: the magic, the mode, the rate and the count; or the
// whole of a fraction's file.
ByteWriter encodeHead(const GeneratorState& generator) {
    ByteWriter w;
    w.raw(kMagicV2, 8);
    w.u32(static_cast<std::uint32_t>(generator.mode));
    w.u64(generator.sampleRate);
    if (generator.mode == GeneratorMode::Fraction) {
        w.text(generator.numerator.toString());
        w.text(generator.denominator.toString());
    } else {
        w.u64(generator.trace.size());
    }
    return w;
}

}  // namespace

bool startsWithOntoMagic(const std::uint8_t* data, std::size_t size) {
    return size >= kOntoMagicBytes &&
           (std::memcmp(data, kMagicV1, kOntoMagicBytes) == 0 || std::memcmp(data, kMagicV2, kOntoMagicBytes) == 0);
}

namespace {

// head = magic mode rate: the version, the mode and the rate, checked.
bool readHead(ByteReader& in, OntoContent& c) {
    const std::uint8_t* magic = nullptr;
    if (!in.bytes(8, magic)) return false;
    if (std::memcmp(magic, kMagicV2, 8) == 0) {
        c.version = 2;
    } else if (std::memcmp(magic, kMagicV1, 8) == 0) {
        c.version = 1;
    } else {
        return false;
    }
    std::int32_t storedMode = 0;
    if (!in.i32(storedMode)) return false;
    c.mode = static_cast<GeneratorMode>(storedMode);
    if (c.version == 2) {
        // Only a rate the panel can set: any other is damage or a trap (2^32 + 48000 is 48000
        // to a 32-bit field) and would reach every product of a rate and a length later on.
        return in.u64(c.sampleRate) && sampleRateInRange(c.sampleRate);
    }
    std::int32_t rate = 0;
    if (!in.i32(rate)) return false;
    c.sampleRate = rate < 1 ? 48000 : static_cast<std::uint64_t>(rate);
    return true;
}

}  // namespace

std::optional<OntoContent> parseOntoTraceHead(const std::uint8_t* data, std::size_t size, std::uint64_t fileSize,
                                              OntoTraceHead& head) {
    ByteReader in{data, size};
    OntoContent c;
    if (!readHead(in, c) || c.mode != GeneratorMode::Trace || !in.u64(head.count)) return std::nullopt;
    // The same bounds as parseOntoBytes, against the bytes the whole file has left.
    if (head.count > (fileSize - in.pos) / 4 || head.count > kMaxTraceSamples) return std::nullopt;
    head.samplesOffset = in.pos;
    return c;
}

void samplesFromLittleEndian(float* samples, std::size_t count) {
    if constexpr (!kLittleEndianHost) {
        for (std::size_t i = 0; i < count; ++i) {
            std::uint8_t bytes[4];
            std::memcpy(bytes, samples + i, 4);
            samples[i] = bitsFloat(loadLittle32(bytes));
        }
    }
}

std::optional<OntoContent> parseOntoBytes(const std::uint8_t* data, std::size_t size) {
    ByteReader in{data, size};
    OntoContent c;
    if (!readHead(in, c)) return std::nullopt;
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
    if (!encodable(generator)) return std::nullopt;
    ByteWriter w = encodeHead(generator);
    if (generator.mode == GeneratorMode::Trace) {
        const std::size_t at = w.out.size();
        w.out.resize(at + 4 * generator.trace.size());
        encodeSamples(generator.trace.data(), w.out.data() + at, generator.trace.size());
    }
    return std::move(w.out);
}

bool writeOntoBytes(int fd, const GeneratorState& generator) {
    if (!encodable(generator)) return false;
    const ByteWriter head = encodeHead(generator);
    if (!writeAllBytes(fd, head.out.data(), head.out.size())) return false;
    if (generator.mode != GeneratorMode::Trace) return true;
    const float* samples = generator.trace.data();
    const std::size_t count = generator.trace.size();
    if constexpr (kLittleEndianHost) {
        // The samples in memory are the file's bytes already.
        return writeAllBytes(fd, reinterpret_cast<const std::uint8_t*>(samples), 4 * count);
    }
    constexpr std::size_t kChunk = 1 << 16;
    std::vector<std::uint8_t> chunk(4 * std::min(count, kChunk));
    for (std::size_t at = 0; at < count; at += kChunk) {
        const std::size_t n = std::min(kChunk, count - at);
        encodeSamples(samples + at, chunk.data(), n);
        if (!writeAllBytes(fd, chunk.data(), 4 * n)) return false;
    }
    return true;
}

}  // namespace veltrano
