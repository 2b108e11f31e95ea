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

SaveOutcome writeOntoFile(const std::string& path, const GeneratorState& generator) {
    const auto bytes = encodeOntoBytes(generator);
    return bytes ? writeFileAtomically(path, *bytes) : SaveOutcome::Failed;
}

const char* saveFailureMessage(SaveOutcome outcome) {
    return outcome == SaveOutcome::LinkLoop ? kOntoLinkLoopMessage : kOntoSaveErrorMessage;
}

std::optional<OntoContent> readOntoContent(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    if (!readWholeFile(path, bytes, kMaxOntoFileBytes)) return std::nullopt;
    return parseOntoBytes(bytes.data(), bytes.size());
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
