// SPDX-License-Identifier: GPL-3.0-or-later
// Token lists, literal values and the tokenizer's messages.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "formula/formula_engine.h"

namespace veltrano {
namespace {

// Kinds and texts written compactly: "N:2" is a Number "2", "O:*" an Operator, "(" and ")"
// brackets of either side with their character, "I:Pi" an Identifier, "E" the End token.
std::vector<std::string> describe(const std::vector<Token>& tokens) {
    // Open and close brackets print as "B:" and "C:" plus their character, so "[2]" reads B:[,
    // N:2, C:], E. The End token prints as bare "E" only when its text is empty.
    std::vector<std::string> out;
    for (const Token& t : tokens) {
        switch (t.kind) {
            case TokenKind::Number: out.push_back("N:" + t.text); break;
            case TokenKind::Identifier: out.push_back("I:" + t.text); break;
            case TokenKind::Operator: out.push_back("O:" + t.text); break;
            case TokenKind::OpenBracket: out.push_back("B:" + t.text); break;
            case TokenKind::CloseBracket: out.push_back("C:" + t.text); break;
            case TokenKind::End: out.push_back(t.text.empty() ? "E" : "E:" + t.text); break;
        }
    }
    return out;
}

// Each call builds a fresh engine over the text, so no case sees state left by another.
std::vector<Token> tokenize(const std::string& text) { return FormulaEngine(text).tokenize(); }

// Number, identifier and close-bracket tokens followed by a number, identifier or open bracket get
// an inserted "O:*", as in "2Pi", "Phi 2", "2(3)" and ")(". An identifier followed by "(" gets
// none, as in "sqrt(2)".
TEST(Tokenizer, TokenLists) {
    struct Case {
        const char* text;
        std::vector<std::string> tokens;
    };
    // "2e5" is N:2 then I:e5, so exponent notation is not read. "2.e" keeps the point in N:2. and
    // starts I:e. A minus stays its own operator, even after "^". Identifiers may hold digits and
    // underscores after their first letter.
    const Case cases[] = {
        {"", {"E"}},
        {" \t\n\r\v\f ", {"E"}},
        {"432 * Phi / rad2", {"N:432", "O:*", "I:Phi", "O:/", "I:rad2", "E"}},
        {"2Pi", {"N:2", "O:*", "I:Pi", "E"}},
        {"Phi 2", {"I:Phi", "O:*", "N:2", "E"}},
        {"2(3)", {"N:2", "O:*", "B:(", "N:3", "C:)", "E"}},
        {"(1)(2)", {"B:(", "N:1", "C:)", "O:*", "B:(", "N:2", "C:)", "E"}},
        {"sqrt(2)", {"I:sqrt", "B:(", "N:2", "C:)", "E"}},
        {"2 3", {"N:2", "O:*", "N:3", "E"}},
        {"2Pi(1)", {"N:2", "O:*", "I:Pi", "B:(", "N:1", "C:)", "E"}},
        {")(", {"C:)", "O:*", "B:(", "E"}},
        {"[2]", {"B:[", "N:2", "C:]", "E"}},
        {"{2}", {"B:{", "N:2", "C:}", "E"}},
        {"2\t+\n3", {"N:2", "O:+", "N:3", "E"}},
        {"-2^-1:3", {"O:-", "N:2", "O:^", "O:-", "N:1", "O::", "N:3", "E"}},
        {"2e5", {"N:2", "O:*", "I:e5", "E"}},
        {"2.e", {"N:2.", "O:*", "I:e", "E"}},
        {"rate_2b log10", {"I:rate_2b", "O:*", "I:log10", "E"}},
        {"x)y", {"I:x", "C:)", "O:*", "I:y", "E"}},
        {"(2)3", {"B:(", "N:2", "C:)", "O:*", "N:3", "E"}},
        {"Pi Pi", {"I:Pi", "O:*", "I:Pi", "E"}},
    };
    // SCOPED_TRACE tags any failed expectation with the input that caused it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(describe(tokenize(c.text)), c.tokens);
    }
}

// A literal's digits after the point set a power of ten that is kept, not cancelled: "10.00" is
// 1000/100, "5." is 5/1 and ".5" is 5/10. Leading zeros vanish ("007" is 7/1). A zero value gets
// denominator 1: "0.000" is 0/1, not 0/1000.
TEST(Tokenizer, LiteralsAreExactUnreducedFractions) {
    struct Case {
        const char* text;
        const char* num;
        const char* den;
    };
    const Case cases[] = {
        {"0.1", "1", "10"},   {"10.00", "1000", "100"}, {"3.14", "314", "100"}, {"2.50", "250", "100"},
        {".5", "5", "10"},    {"5.", "5", "1"},         {"007", "7", "1"},      {"0.000", "0", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<Token> tokens = tokenize(c.text);
        // The literal alone must give exactly two tokens, the Number and End.
        ASSERT_EQ(tokens.size(), 2u);
        EXPECT_EQ(tokens[0].kind, TokenKind::Number);
        // The token text keeps the literal as written, not a normalised form.
        EXPECT_EQ(tokens[0].text, c.text);
        EXPECT_EQ(tokens[0].value.num.toString(), c.num);
        EXPECT_EQ(tokens[0].value.den.toString(), c.den);
    }
    // Every other token carries 0/1, the inserted multiplication included.
    for (const Token& t : tokenize("2Pi(1)")) {
        // Numbers are skipped because their values are checked by the table above.
        if (t.kind == TokenKind::Number) continue;
        EXPECT_TRUE(t.value.num.isZero());
        EXPECT_EQ(t.value.den.toString(), "1");
    }
}

// Each failure must be a std::runtime_error whose what() equals the message exactly.
TEST(Tokenizer, Messages) {
    struct Case {
        std::string text;
        std::string message;
    };
    // A decimal point needs a digit on at least one side, so ".", ". 5" and ".x" are isolated
    // while "5." and ".5" are valid. A second point inside one number is a double point. A cut-off
    // lead byte is named alone even when "(" follows it. The "\0" case is built with an explicit
    // length because a plain literal would end at the zero byte.
    const Case cases[] = {
        {"1,5", "Errore Sintattico: Carattere non valido ','"},
        {"x = 2", "Errore Sintattico: Carattere non valido '='"},
        {"_a", "Errore Sintattico: Carattere non valido '_'"},
        {"3 % 2", "Errore Sintattico: Carattere non valido '%'"},
        {"2!", "Errore Sintattico: Carattere non valido '!'"},
        {"a\\b", "Errore Sintattico: Carattere non valido '\\'"},
        // Letters beyond ASCII are named whole; invalid UTF-8 and control characters by their bytes.
        {"citt\xC3\xA0", "Errore Sintattico: Carattere non valido '\xC3\xA0'"},
        {"\xCF\x80", "Errore Sintattico: Carattere non valido '\xCF\x80'"},                  // pi
        {"\xE2\x88\x9A" "2", "Errore Sintattico: Carattere non valido '\xE2\x88\x9A'"},     // square root
        {"2 \xC3\x97 3", "Errore Sintattico: Carattere non valido '\xC3\x97'"},             // times
        {"\xF0\x9F\x8E\xB5", "Errore Sintattico: Carattere non valido '\xF0\x9F\x8E\xB5'"},  // four bytes
        {"\xC3", "Errore Sintattico: Carattere non valido '\\xC3'"},                          // cut off
        {"\xC3(", "Errore Sintattico: Carattere non valido '\\xC3'"},
        {"\xA0", "Errore Sintattico: Carattere non valido '\\xA0'"},                          // lone continuation
        {"\xC0\xAF", "Errore Sintattico: Carattere non valido '\\xC0'"},                      // overlong
        {"\xED\xA0\x80", "Errore Sintattico: Carattere non valido '\\xED'"},                  // surrogate
        {"\xFF", "Errore Sintattico: Carattere non valido '\\xFF'"},
        {"1\x01", "Errore Sintattico: Carattere non valido '\\x01'"},
        {std::string("1\0", 2), "Errore Sintattico: Carattere non valido '\\x00'"},
        {"\x7F", "Errore Sintattico: Carattere non valido '\\x7F'"},
        {"\xC2\x85", "Errore Sintattico: Carattere non valido '\\xC2\\x85'"},               // C1 control
        {"1.2.3", "Errore Sintattico: Doppio punto decimale."},
        {"1..2", "Errore Sintattico: Doppio punto decimale."},
        {". 5", "Errore Sintattico: Punto decimale isolato non valido."},
        {".", "Errore Sintattico: Punto decimale isolato non valido."},
        {"2 + .x", "Errore Sintattico: Punto decimale isolato non valido."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // If the call returns, ADD_FAILURE records it. An exception of another type is not caught
        // here, so it also fails the test.
        try {
            tokenize(c.text);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// tokenize works on a const engine and leaves formula as written, keeping its space and without
// the inserted "*".
TEST(Tokenizer, LeavesTheFormulaUnchanged) {
    const FormulaEngine engine("2 Pi");
    engine.tokenize();
    EXPECT_EQ(engine.formula, "2 Pi");
}

}  // namespace
}  // namespace veltrano
