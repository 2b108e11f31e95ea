// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the .onto reader: any bytes either fail cleanly or load into a
// generator, which plays a frame of it and then saves it and reads it back unchanged. No allocation during
// one input may exceed a small multiple of the input's size.
#include <sanitizer/allocator_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "persist/onto_file.h"

namespace {

bool gTracking = false;
std::size_t gAllocationLimit = 0;

void onMalloc(const volatile void*, std::size_t size) {
    if (gTracking && size > gAllocationLimit) __builtin_trap();
}
void onFree(const volatile void*) {}

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veltrano;
    // Texts and traces cost a few bytes per input byte; the version-1 scale adds a fixed
    // amount; the rest (scope ring, small numbers) is constant.
    gAllocationLimit = 4 * size + 64 * 1024;
    gTracking = true;
    std::optional<OntoContent> content = parseOntoBytes(data, size);
    if (content) {
        GeneratorState generator;
        const OntoPanelTexts texts = applyOntoContent(*content, generator, 64);
        check(!texts.numeratorText.empty() && !texts.frequencyText.empty());
        check(generator.scopeRing.size() == 64);
        // One frame of silent stepping: whatever a file holds must play without a fault.
        for (int i = 0; i < 32; ++i) generator.nextSample();
        // A version-1 file may carry a rate that version 2 cannot hold: it is not written back.
        const bool writable = generator.sampleRate >= static_cast<std::uint64_t>(kMinSampleRate) &&
                              generator.sampleRate <= static_cast<std::uint64_t>(kMaxSampleRate);
        if (!writable) check(!encodeOntoBytes(generator).has_value());
        if (generator.mode != GeneratorMode::Idle && writable) {
            const auto bytes = encodeOntoBytes(generator);
            check(bytes.has_value());
            const auto again = parseOntoBytes(bytes->data(), bytes->size());
            check(again.has_value() && again->version == 2 && again->mode == generator.mode);
            if (generator.mode == GeneratorMode::Fraction) {
                check(again->numerator == generator.numerator && again->denominator == generator.denominator);
            } else {
                check(again->samples.size() == generator.trace.size() &&
                      std::memcmp(again->samples.data(), generator.trace.data(), 4 * generator.trace.size()) == 0);
            }
        }
    }
    gTracking = false;
    return 0;
}
