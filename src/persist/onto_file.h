// SPDX-License-Identifier: GPL-3.0-or-later
// The .onto file: the generator's exact fraction or captured trace with its sample rate.
// Version 2 is written, versions 1 and 2 are read. The format works on byte buffers so
// tests and the fuzzer can feed it; the file functions wrap it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bigmath/big_int.h"
#include "base/digit_bound.h"
#include "fileio/atomic_write.h"
#include "generator/generator_state.h"

namespace veltrano {

// Bounds that keep a loaded file from freezing the tool: the decimal expansion and the
// per-sample phase arithmetic grow with the digits. The digit bound is the engine's, so
// every fraction the tool can lock can be saved and loaded again; the writer keeps to it.
inline constexpr std::size_t kMaxOntoDigits = kMaxIntermediateDigits;  // per numerator or denominator
inline constexpr std::int32_t kMaxOntoScale = 10000;                    // version-1 decimal scale
inline constexpr std::int32_t kDefaultOntoScale = 200;
// A stored number's text may carry a sign and, in version 1, a point and decimals.
inline constexpr std::size_t kMaxOntoStoredText = kMaxOntoDigits + 2;
// Magic, mode and rate: 20 bytes in version 2, 16 in version 1.
inline constexpr std::uint64_t kOntoHeaderBytes = 8 + 4 + 8;
// The largest legal file, known before reading a byte: a header and either a trace of one
// capture (count and samples) or two texts at the bound and a version-1 scale.
inline constexpr std::uint64_t kMaxOntoFileBytes =
    kOntoHeaderBytes + std::max<std::uint64_t>(8 + 4 * kMaxTraceSamples, 2 * (4 + kMaxOntoStoredText) + 4);

// The messages of the save and load buttons, shared by the window and veltrano-cli.
inline constexpr const char* kOntoInvalidMessage = "Formato .onto non valido.";
inline constexpr const char* kOntoSaveErrorMessage = "Errore salvataggio file .onto.";
inline constexpr const char* kOntoLinkLoopMessage =
    "Errore salvataggio file .onto: collegamento simbolico circolare.";
inline constexpr const char* kOntoOutOfMemoryMessage = "Memoria insufficiente: il file .onto non entra in memoria.";

// What a file holds, before anything is applied to a generator.
struct OntoContent {
    int version = 2;             // 1 or 2
    GeneratorMode mode = GeneratorMode::Idle;  // as stored: Fraction or Trace once read
    std::uint64_t sampleRate = 48000;
    BigInt numerator;            // mode 1: the values as read (version 1: at the scale below)
    BigInt denominator;
    std::int32_t scale = 0;      // version 1 only
    TraceBuffer samples;         // mode 2, shared with the generator once applied
};

// Every .onto file starts with "VT_ONTO1" or "VT_ONTO2": how a file is told by its content.
inline constexpr std::size_t kOntoMagicBytes = 8;
bool startsWithOntoMagic(const std::uint8_t* data, std::size_t size);

// Decodes a whole file. Fails (nullopt) on a wrong magic, a mode other than 1 and 2,
// a field cut off or longer than what remains, a text BigInt rejects, a version-2 rate
// outside kMinSampleRate..kMaxSampleRate, or a bound above (a trace longer than
// kMaxTraceSamples included). A version-1 rate below 1 reads as 48000.
std::optional<OntoContent> parseOntoBytes(const std::uint8_t* data, std::size_t size);

// Where a trace file's samples lie: their count and the offset of the first.
struct OntoTraceHead {
    std::uint64_t count = 0;
    std::size_t samplesOffset = 0;
};
// The first bytes of a file of `fileSize` bytes, when they start a trace (either version):
// its content without the samples, checked as parseOntoBytes checks it; nullopt for anything
// else, to be parsed whole. The samples can then be read straight into the trace's memory
// and put in the host's byte order by samplesFromLittleEndian.
inline constexpr std::size_t kOntoTraceHeadBytes = kOntoHeaderBytes + 8;
std::optional<OntoContent> parseOntoTraceHead(const std::uint8_t* data, std::size_t size, std::uint64_t fileSize,
                                              OntoTraceHead& head);
void samplesFromLittleEndian(float* samples, std::size_t count);

// Version-2 bytes of what the generator holds; nullopt when it is idle, a number is
// beyond kMaxOntoDigits or the rate outside kMinSampleRate..kMaxSampleRate (it could not
// be read back).
std::optional<std::vector<std::uint8_t>> encodeOntoBytes(const GeneratorState& generator);
// The same bytes written to `fd`, a trace's samples straight from its buffer (an hour of
// capture is not copied first); false when encodeOntoBytes would give nothing or a write fails.
bool writeOntoBytes(int fd, const GeneratorState& generator);

// The three state-panel texts that a load fills.
struct OntoPanelTexts {
    std::string numeratorText;
    std::string denominatorText;
    std::string frequencyText;
};

// Locks the generator to the content (or loads its trace, shared, not copied), rebuilds the
// scope ring to max(scopeZoom, 32) and returns the panel texts.
OntoPanelTexts applyOntoContent(const OntoContent& content, GeneratorState& generator, std::int32_t scopeZoom);
// applyOntoContent's two halves: the texts, made from the content alone, and the generator
// taking it, which hands back what it replaced.
OntoPanelTexts ontoPanelTexts(const OntoContent& content);
ReplacedContent playOntoContent(const OntoContent& content, GeneratorState& generator);


// Failed, creating nothing, when the generator is idle; Failed on any write failure, with
// its reason in `failure` when given. Throws std::bad_alloc when the file's bytes do not fit
// in memory.
SaveOutcome writeOntoFile(const std::string& path, const GeneratorState& generator, SaveFailure* failure = nullptr);

// The status text of a save that did not succeed; with the failure, its reason too
// ("Errore salvataggio file .onto: disco pieno.").
const char* saveFailureMessage(SaveOutcome outcome);
std::string saveFailureMessage(SaveOutcome outcome, const SaveFailure& failure);

// The file's content, or nothing when it cannot be read or is not a valid .onto file.
// Throws std::bad_alloc when the file does not fit in memory.
std::optional<OntoContent> readOntoContent(const std::string& path);

// On failure neither the generator nor the texts are changed. Throws std::bad_alloc,
// with the same guarantee, when the file does not fit in memory.
bool readOntoFile(const std::string& path, GeneratorState& generator, std::string& numeratorText,
                  std::string& denominatorText, std::string& frequencyText, std::int32_t scopeZoom);

}  // namespace veltrano
