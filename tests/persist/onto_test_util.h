// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers for .onto tests: a scratch folder, file bytes in and out, the byte builder, and
// a snapshot of everything a failed load must leave alone.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "generator/generator_state.h"
#include "onto_builder.h"

namespace veltrano::test {

struct ScratchDir {
    std::filesystem::path path;
    ScratchDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "onto-test-XXXXXX").string();
        path = ::mkdtemp(tmpl.data());
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path, ec);
    }
    std::string file(const std::string& name) const { return (path / name).string(); }
    // Writes `text` as the file `name` and gives its path.
    std::string writeText(const std::string& name, const std::string& text) const {
        const std::string p = file(name);
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    std::size_t entryCount() const {
        return static_cast<std::size_t>(
            std::distance(std::filesystem::directory_iterator(path), std::filesystem::directory_iterator()));
    }
};

inline void writeBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Version-2 rates at and beyond the panel's range, and whether a reader takes them.
struct RateCase {
    const char* name;
    std::uint64_t rate;
    bool accepted;
};
inline constexpr RateCase kVersionTwoRates[] = {
    {"2^32 + 48000", (1ULL << 32) + 48000, false},  // 48000 to a reader that keeps 32 bits
    {"3e9", 3000000000ULL, false},
    {"0", 0, false},
    {"384001", 384001, false},
    {"2^64 - 1", ~0ULL, false},
    {"1", 1, true},
    {"384000", 384000, true},
};

// A version-2 trace file of `size` bytes whose count claims every sample after the header:
// sparse, so it takes no disk space and nothing is allocated until the file is read.
inline void writeSparseTrace(const std::string& path, std::uint64_t size) {
    writeBytes(path, OntoBuilder().text("VT_ONTO2").i32(2).u64(48000).u64((size - 28) / 4).b);
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
}

// A generator in a recognisable non-default state, to see that a failed load keeps it.
inline GeneratorState lockedGenerator() {
    GeneratorState g;
    g.lockToFraction(BigInt(7), BigInt(3), 22050, GeneratorSource::RadarLock);
    g.gainOctave = 0.5f;
    g.binauralDeltaHz = 3.0f;
    g.trace = {0.1f, 0.2f};
    g.tracePosition = 1;
    g.scopeRing.assign(77, 0.25f);
    g.scopeIndex = 5;
    return g;
}

inline void expectSameGenerator(const GeneratorState& a, const GeneratorState& b) {
    EXPECT_EQ(a.mode, b.mode);
    EXPECT_EQ(a.source, b.source);
    EXPECT_EQ(a.numerator, b.numerator);
    EXPECT_EQ(a.denominator, b.denominator);
    EXPECT_EQ(a.phaseAccumulator, b.phaseAccumulator);
    EXPECT_EQ(a.phaseModulus(), b.phaseModulus());
    EXPECT_EQ(a.sampleRate, b.sampleRate);
    EXPECT_EQ(a.cycleCount, b.cycleCount);
    EXPECT_EQ(a.paused, b.paused);
    EXPECT_EQ(a.gainOctave, b.gainOctave);
    EXPECT_EQ(a.binauralDeltaHz, b.binauralDeltaHz);
    EXPECT_EQ(a.trace, b.trace);
    EXPECT_EQ(a.tracePosition, b.tracePosition);
    EXPECT_EQ(a.scopeRing, b.scopeRing);
    EXPECT_EQ(a.scopeIndex, b.scopeIndex);
}

}  // namespace veltrano::test
