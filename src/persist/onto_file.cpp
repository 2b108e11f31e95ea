// SPDX-License-Identifier: GPL-3.0-or-later
// Loading a .onto file into the generator and saving it without ever leaving a
// half-written file in place of a good one.
#include <algorithm>
#include <utility>

#include "bigmath/big_fraction.h"
#include "fileio/whole_file.h"
#include "persist/onto_file.h"

namespace veltrano {

OntoPanelTexts ontoPanelTexts(const OntoContent& content) {
    OntoPanelTexts texts;
    if (content.mode == GeneratorMode::Fraction) {
        // The panel shows the 0 of N : 0 that was read; the tone plays N (playOntoContent).
        texts.numeratorText = content.numerator.toString();
        texts.denominatorText = content.denominator.toString();
        texts.frequencyText = BigFraction(content.numerator, content.denominator).toDecimalString(kFrequencyDecimals);
    } else {
        texts.numeratorText = "TRACCIA PUNTINA REALE (" + std::to_string(content.samples.size()) + " campioni)";
        texts.denominatorText = "1 (Campionamento diretto ADC)";
        texts.frequencyText = "Onda Reale Catturata";
    }
    return texts;
}

ReplacedContent playOntoContent(const OntoContent& content, GeneratorState& generator) {
    if (content.mode != GeneratorMode::Fraction) return generator.loadTrace(content.samples, content.sampleRate);
    // Not reduced: the stored fraction plays as it was locked. A zero denominator becomes 1
    // here (N : 0 = N).
    const BigFraction f(content.numerator, content.denominator);
    return generator.lockToFraction(f.num, f.den, content.sampleRate, GeneratorSource::DirectLock);
}

OntoPanelTexts applyOntoContent(const OntoContent& content, GeneratorState& generator, std::int32_t scopeZoom) {
    OntoPanelTexts texts = ontoPanelTexts(content);
    playOntoContent(content, generator);
    generator.resetScope(static_cast<std::uint64_t>(std::max<std::int32_t>(scopeZoom, 32)));
    return texts;
}

SaveOutcome writeOntoFile(const std::string& path, const GeneratorState& generator, SaveFailure* failure) {
    if (generator.mode != GeneratorMode::Fraction && generator.mode != GeneratorMode::Trace) return SaveOutcome::Failed;
    return writeFileAtomically(path, [&generator](int fd) { return writeOntoBytes(fd, generator); }, nullptr, failure);
}

const char* saveFailureMessage(SaveOutcome outcome) {
    return outcome == SaveOutcome::LinkLoop ? kOntoLinkLoopMessage : kOntoSaveErrorMessage;
}

std::string saveFailureMessage(SaveOutcome outcome, const SaveFailure& failure) {
    const std::string reason = saveFailureReason(failure);
    if (outcome == SaveOutcome::LinkLoop || reason.empty()) return saveFailureMessage(outcome);
    // kOntoSaveErrorMessage without its full stop, then why.
    const std::string plain = kOntoSaveErrorMessage;
    return plain.substr(0, plain.size() - 1) + ": " + reason + ".";
}

std::optional<OntoContent> readOntoContent(const std::string& path) {
    std::optional<OntoContent> content;
    const bool read = readRegularFile(path, kMaxOntoFileBytes, [&content](int fd, std::uint64_t size) {
        std::uint8_t first[kOntoTraceHeadBytes];
        const std::size_t headBytes = static_cast<std::size_t>(std::min<std::uint64_t>(size, sizeof first));
        if (!readBytesAt(fd, first, headBytes, 0)) return false;
        OntoTraceHead head;
        content = parseOntoTraceHead(first, headBytes, size, head);
        if (content) {
            // A trace goes from the file straight into its own memory: an hour of capture is
            // read once, not copied from a buffer of bytes.
            std::vector<float> samples(static_cast<std::size_t>(head.count));
            if (!readBytesAt(fd, reinterpret_cast<std::uint8_t*>(samples.data()), 4 * samples.size(), head.samplesOffset)) {
                return false;
            }
            samplesFromLittleEndian(samples.data(), samples.size());
            content->samples = TraceBuffer(std::move(samples));
            return true;
        }
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
        if (!readBytesAt(fd, bytes.data(), bytes.size(), 0)) return false;
        content = parseOntoBytes(bytes.data(), bytes.size());
        return true;
    });
    if (!read) return std::nullopt;
    return content;
}

bool readOntoFile(const std::string& path, GeneratorState& generator, std::string& numeratorText,
                  std::string& denominatorText, std::string& frequencyText, std::int32_t scopeZoom) {
    const std::optional<OntoContent> content = readOntoContent(path);
    if (!content) return false;
    OntoPanelTexts texts = applyOntoContent(*content, generator, scopeZoom);
    numeratorText = std::move(texts.numeratorText);
    denominatorText = std::move(texts.denominatorText);
    frequencyText = std::move(texts.frequencyText);
    return true;
}

}  // namespace veltrano
