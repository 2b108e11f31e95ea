// SPDX-License-Identifier: GPL-3.0-or-later
// One pass over the formula text. Literals become exact fractions (3.14 is 314/100, never a
// float), and a number, name or closing bracket followed by a value implies a multiplication.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include "formula/engine_arithmetic.h"
#include "base/byte_text.h"
#include "base/number_text.h"
#include "formula/formula_engine.h"

namespace veltrano {

namespace {

// The "C" locale's classes, whatever locale the process runs in; bytes from 0x80 are in none.
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

void pushImplicitMultiplication(std::vector<Token>& tokens, bool afterIdentifierToo) {
    if (tokens.empty()) return;
    const TokenKind previous = tokens.back().kind;
    if (previous == TokenKind::Number || previous == TokenKind::CloseBracket ||
        (afterIdentifierToo && previous == TokenKind::Identifier)) {
        tokens.push_back(Token{TokenKind::Operator, "*", BigFractionOm()});
    }
}

// The character that starts at text[i], for a message: a whole UTF-8 sequence as typed, or,
// for bytes that are not valid UTF-8 and for control characters, the bytes as "\xNN" so the
// message stays printable, valid text.
std::string describeCharacter(const std::string& text, std::size_t i) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead >= 0x20 && lead < 0x7F) return std::string(1, text[i]);
    std::size_t length = 1;
    std::uint32_t lowest = 0;  // the smallest code point that needs this length (no overlong forms)
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        lowest = 0x10000;
    }
    bool valid = length > 1 && i + length <= text.size();
    std::uint32_t code = lead & (0x7Fu >> length);
    for (std::size_t k = 1; k < length && valid; ++k) {
        const unsigned char c = static_cast<unsigned char>(text[i + k]);
        valid = (c & 0xC0) == 0x80;
        code = code << 6 | (c & 0x3Fu);
    }
    valid = valid && code >= lowest && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
    if (!valid) length = 1;
    const bool control = code < 0xA0;  // C0, DEL and C1
    if (valid && !control) return text.substr(i, length);
    std::string out;
    for (std::size_t k = 0; k < length; ++k) appendByteEscape(out, static_cast<unsigned char>(text[i + k]));
    return out;
}

}  // namespace

std::vector<Token> FormulaEngine::tokenize() const {
    std::vector<Token> tokens;
    const std::string& text = formula;
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char ch = static_cast<unsigned char>(text[i]);
        if (isNumberSpace(text[i])) {
            ++i;
        } else if (isDigit(ch) || ch == '.') {
            const std::size_t start = i;
            std::string integerPart;
            std::string fractionPart;
            bool seenPoint = false;
            while (i < text.size() && (isDigit(static_cast<unsigned char>(text[i])) || text[i] == '.')) {
                if (text[i] == '.') {
                    if (seenPoint) throw std::runtime_error("Errore Sintattico: Doppio punto decimale.");
                    seenPoint = true;
                } else {
                    (seenPoint ? fractionPart : integerPart).push_back(text[i]);
                }
                ++i;
            }
            if (i - start == 1 && ch == '.') {
                throw std::runtime_error("Errore Sintattico: Punto decimale isolato non valido.");
            }
            BigIntOm num = BigIntOm::fromString(integerPart + fractionPart);
            BigIntOm den = BigIntOm(1).multiplyPow10(static_cast<std::int32_t>(fractionPart.size()));
            checkDigits(num);
            checkDigits(den);
            BigFractionOm value = makeFraction(std::move(num), std::move(den));
            pushImplicitMultiplication(tokens, true);
            tokens.push_back(Token{TokenKind::Number, text.substr(start, i - start), std::move(value)});
        } else if (isLetter(ch)) {
            const std::size_t start = i;
            while (i < text.size() &&
                   (isLetter(static_cast<unsigned char>(text[i])) || isDigit(static_cast<unsigned char>(text[i])) ||
                    text[i] == '_')) {
                ++i;
            }
            pushImplicitMultiplication(tokens, true);
            tokens.push_back(Token{TokenKind::Identifier, text.substr(start, i - start), BigFractionOm()});
        } else if (ch == '(' || ch == '[' || ch == '{') {
            // A name followed by a bracket stays a function call.
            pushImplicitMultiplication(tokens, false);
            tokens.push_back(Token{TokenKind::OpenBracket, std::string(1, text[i]), BigFractionOm()});
            ++i;
        } else if (ch == ')' || ch == ']' || ch == '}') {
            tokens.push_back(Token{TokenKind::CloseBracket, std::string(1, text[i]), BigFractionOm()});
            ++i;
        } else if (ch == '+' || ch == '-' || ch == '*' || ch == '/' || ch == ':' || ch == '^') {
            tokens.push_back(Token{TokenKind::Operator, std::string(1, text[i]), BigFractionOm()});
            ++i;
        } else {
            throw std::runtime_error("Errore Sintattico: Carattere non valido '" + describeCharacter(text, i) + "'");
        }
    }
    tokens.push_back(Token{TokenKind::End, std::string(), BigFractionOm()});
    return tokens;
}

}  // namespace veltrano
