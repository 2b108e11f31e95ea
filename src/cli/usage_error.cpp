// SPDX-License-Identifier: GPL-3.0-or-later
// The parser's English failure texts, matched by their fixed phrasing and said in Italian.
// The option checks of our own already speak Italian and pass through.
#include "cli/usage_error.h"

#include <cmath>
#include <cstdint>
#include <string_view>

namespace veltrano {

namespace {

bool startsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

// The text between `before` and `after` in `text` (after "" = to the end), when both are there.
bool between(std::string_view text, std::string_view before, std::string_view after, std::string& out) {
    const std::size_t from = text.find(before);
    if (from == std::string_view::npos) return false;
    const std::size_t start = from + before.size();
    const std::size_t end = after.empty() ? text.size() : text.find(after, start);
    if (end == std::string_view::npos) return false;
    out = std::string(text.substr(start, end - start));
    return true;
}

// A bound as the range check prints it ("86400.000000"), without the zeros after the point.
std::string boundText(std::string text) {
    if (text.find('.') == std::string::npos) return text;
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

std::string inQuotes(const std::string& value) { return "\"" + value + "\""; }

// "NAME: message" as a validator puts it: the option's name, the check's own text.
std::string validation(const std::string& text) {
    const std::size_t colon = text.find(": ");
    if (colon == std::string::npos) return text;
    const std::string name = text.substr(0, colon);
    const std::string_view message = std::string_view(text).substr(colon + 2);
    std::string value, range;
    // CLI::Range: "Value V not in range A to B", also for a V that is no number (of the
    // bounds' kind) at all.
    if (startsWith(message, "Value ") && between(message, "Value ", " not in range ", value) &&
        between(message, " not in range ", "", range)) {
        const std::size_t to = range.find(" to ");
        if (to != std::string::npos) {
            const std::string low = boundText(range.substr(0, to));
            const std::string high = boundText(range.substr(to + 4));
            const bool whole = range.find('.') == std::string::npos;
            double asDouble = 0.0;
            std::int64_t asInteger = 0;
            if (!CLI::detail::lexical_cast(value, asDouble)) return name + ": " + inQuotes(value) + " non si legge come numero.";
            if (whole && !CLI::detail::lexical_cast(value, asInteger) && std::isfinite(asDouble)) {
                return name + ": " + inQuotes(value) + " non è un numero intero.";
            }
            return name + ": " + value + " è fuori dall'intervallo " + low + ".." + high + ".";
        }
    }
    // CLI::IsMember: "V not in {a,b,c}".
    const std::size_t notIn = message.rfind(" not in {");
    if (notIn != std::string_view::npos && message.back() == '}') {
        const std::string choices(message.substr(notIn + 9, message.size() - notIn - 10));
        return name + ": " + inQuotes(std::string(message.substr(0, notIn))) + " non è tra i valori ammessi: " + choices + ".";
    }
    return text;
}

}  // namespace

std::string usageErrorText(const CLI::ParseError& error) {
    // Told apart by type: some errors carry the subcommand's name where others carry their own.
    const std::string text = error.what();
    std::string a, b;
    if (dynamic_cast<const CLI::ConversionError*>(&error) != nullptr) {
        if (between(text, "Could not convert: ", " = ", a) && between(text, " = ", "", b)) {
            return a + ": " + inQuotes(b) + " non si legge come numero.";
        }
        if (between(text, "The value ", " is not an allowed value for ", a) && between(text, " is not an allowed value for ", "", b)) {
            return b + ": " + inQuotes(a) + " non è un valore ammesso.";
        }
        if (between(text, "", ": too many inputs for a flag", a)) return a + ": non prende un valore.";
        if (between(text, "", ": Should be true/false or a number", a)) return a + ": vale true, false o un numero.";
    } else if (dynamic_cast<const CLI::ValidationError*>(&error) != nullptr) {
        return validation(text);
    } else if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
        if (text == "A subcommand is required") return "manca il comando (eval, inspect, save, radar, render, measure, analyze o response).";
        if (between(text, "", " is required", a)) return a + " è obbligatorio.";
    } else if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
        if (between(text, "Expected exactly ", " arguments to ", a) && between(text, " arguments to ", ", got ", b)) {
            return b + ": servono " + a + " valori.";
        }
        // "NAME: N required TYPE missing": an option given without its value.
        const std::size_t colon = text.find(": ");
        if (colon != std::string::npos && text.size() > 8 && text.compare(text.size() - 8, 8, " missing") == 0) {
            return text.substr(0, colon) + ": manca il valore.";
        }
    } else if (dynamic_cast<const CLI::ExcludesError*>(&error) != nullptr) {
        if (between(text, "", " excludes ", a) && between(text, " excludes ", "", b)) return a + " non va insieme a " + b + ".";
    } else if (dynamic_cast<const CLI::RequiresError*>(&error) != nullptr) {
        if (between(text, "", " requires ", a) && between(text, " requires ", "", b)) return a + " richiede " + b + ".";
    } else if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
        if (between(text, "were not expected: ", "", a)) return "argomenti non previsti: " + a;
        if (between(text, "was not expected: ", "", a)) return "argomento non previsto: " + a;
    }
    return text;
}

}  // namespace veltrano
