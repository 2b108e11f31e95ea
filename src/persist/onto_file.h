// The .onto file: the generator's exact fraction or captured trace with its sample rate.
// Version 2 is written, versions 1 and 2 are read. The format works on byte buffers so
// tests and the fuzzer can feed it; the file functions wrap it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bigmath/big_int.h"
#include "generator/generator_state.h"

namespace veltrano {

// Bounds that keep a loaded file from freezing the tool: the decimal expansion and the
// per-sample phase arithmetic grow with the digits. Radar fractions have hundreds of
// digits, formula results a few thousand; the writer keeps to the same bound.
inline constexpr std::size_t kMaxOntoDigits = 20000;  // per numerator or denominator
inline constexpr std::int32_t kMaxOntoScale = 10000;   // version-1 decimal scale
inline constexpr std::int32_t kDefaultOntoScale = 200;

// What a file holds, before anything is applied to a generator.
struct OntoContent {
    int version = 2;             // 1 or 2
    std::int32_t mode = 0;       // 1 fraction, 2 trace
    std::uint64_t sampleRate = 48000;
    BigInt numerator;            // mode 1: the values as read (version 1: at the scale below)
    BigInt denominator;
    std::int32_t scale = 0;      // version 1 only
    std::vector<float> samples;  // mode 2
};

// Decodes a whole file. Fails (nullopt) on a wrong magic, a mode other than 1 and 2,
// a field cut off or longer than what remains, a text BigInt rejects, or a bound above.
std::optional<OntoContent> parseOntoBytes(const std::uint8_t* data, std::size_t size);

// Version-2 bytes of what the generator holds; nullopt when it is idle or a number is
// beyond kMaxOntoDigits (it could not be read back).
std::optional<std::vector<std::uint8_t>> encodeOntoBytes(const GeneratorState& generator);

// The three state-panel texts that a load fills.
struct OntoPanelTexts {
    std::string numeratorText;
    std::string denominatorText;
    std::string frequencyText;
};

// Locks the generator to the content (or loads its trace), rebuilds the scope ring to
// max(scopeZoom, 32) and returns the panel texts.
OntoPanelTexts applyOntoContent(const OntoContent& content, GeneratorState& generator, std::int32_t scopeZoom);


// Reads the whole regular file at `path`; false if it cannot be opened or read.
bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes);

// Replaces `path` with `bytes` only once all of them are written and flushed to a
// temporary file beside it; on failure an existing file is left as it was.
bool writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes);

// False, creating nothing, when the generator is idle; false on any write failure.
bool writeOntoFile(const std::string& path, const GeneratorState& generator);

// The file's content, or nothing when it cannot be read or is not a valid .onto file.
std::optional<OntoContent> readOntoContent(const std::string& path);

// On failure neither the generator nor the texts are changed.
bool readOntoFile(const std::string& path, GeneratorState& generator, std::string& numeratorText,
                  std::string& denominatorText, std::string& frequencyText, std::int32_t scopeZoom);

}  // namespace veltrano
