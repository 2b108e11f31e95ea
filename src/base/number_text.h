// SPDX-License-Identifier: GPL-3.0-or-later
// Number texts: those the tool shows and writes (the capture's estimate, the needle's
// seconds, the scope's phase, the settings, the messages), written with std::to_chars so that no process locale can change them, and
// the white space that number texts read by the tool may hold.
#pragma once

#include <charconv>
#include <string>

namespace veltrano {

// The white space that number texts may hold anywhere: blank, tab, line feed, vertical tab,
// form feed, carriage return.
inline bool isNumberSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The shortest text that reads back as the same number: "440", "0.15" (not 0.15000000596
// for a float), "1e+300".
template <class Number>
std::string numberText(Number value) {
    char text[64];  // room for any integer's digits and any double's shortest form
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : std::string();
}

// `value` with `decimals` digits after a point, rounded as printf's "%.<decimals>f" rounds.
inline std::string fixedText(double value, int decimals) {
    char text[512];  // the largest double has 309 integer digits
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return error == std::errc() ? std::string(text, end) : std::string();
}

// The same with its sign always written: "+0.2720", "-5.0000"; a value that rounds to zero is
// "+0.0000" whatever its sign.
inline std::string signedFixedText(double value, int decimals) {
    std::string text = fixedText(value, decimals);
    if (text.empty()) return text;
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    if (text.front() != '-') text.insert(0, "+");
    return text;
}

}  // namespace veltrano
