// SPDX-License-Identifier: GPL-3.0-or-later
// How the text readers echo a piece of a line in a message: control bytes written out, long
// values cut short, and where a text stops being well-formed UTF-8.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/byte_text.h"

namespace veltrano {

// Values echoed in a message are cut to this many bytes: a line may be long.
inline constexpr std::size_t kEchoBytes = 60;

// The text with its control bytes written out ("\x00"), so that a message never carries a
// NUL or a terminal's escape.
inline std::string visible(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) {
            appendByteEscape(out, b);
        } else {
            out += c;
        }
    }
    return out;
}

// The text in quotes, cut short (never inside a UTF-8 sequence) when it is long.
inline std::string quoted(std::string_view text) {
    if (text.size() > kEchoBytes) {
        std::size_t cut = kEchoBytes;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        return "\"" + std::string(text.substr(0, cut)) + "...\"";
    }
    return "\"" + std::string(text) + "\"";
}

inline std::string echoed(std::string_view text) {
    const std::string q = quoted(text);
    return q.substr(1, q.size() - 2);
}

// The 1-based line of the first byte that is not well-formed UTF-8 (overlong forms,
// surrogates and code points past U+10FFFF included), or nothing.
inline std::optional<std::size_t> firstBadUtf8Line(std::string_view text) {
    std::size_t line = 1;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            if (b == '\n') ++line;
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            if (b == 0xE0) low = 0xA0;
            if (b == 0xED) high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            if (b == 0xF0) low = 0x90;
            if (b == 0xF4) high = 0x8F;
        } else {
            return line;
        }
        if (text.size() - i < length) return line;
        for (std::size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            const unsigned char lo = k == 1 ? low : 0x80;
            const unsigned char hi = k == 1 ? high : 0xBF;
            if (c < lo || c > hi) return line;
        }
        i += length;
    }
    return std::nullopt;
}

}  // namespace veltrano
