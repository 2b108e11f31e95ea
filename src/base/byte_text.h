// SPDX-License-Identifier: GPL-3.0-or-later
// Bytes that must not reach a message raw (a NUL, a terminal's escape, a stray byte), written
// out the one way every message shows them.
#pragma once

#include <string>

namespace veltrano {

// Appends "\xHH".
inline void appendByteEscape(std::string& out, unsigned char byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
}

}  // namespace veltrano
