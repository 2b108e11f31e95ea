// SPDX-License-Identifier: GPL-3.0-or-later
// Recursive descent that evaluates as it parses: no syntax tree, each function returns the exact
// value of the text it consumed. FormulaEngine::parse turns every fault into one log line.
#include "formula/parser.h"

#include <exception>
#include <initializer_list>
#include <stdexcept>
#include <utility>

#include "formula/engine_arithmetic.h"
#include "formula/function_library.h"

namespace veltrano {

namespace {

// Counts one active parsing call; the limit keeps hostile nesting off the machine stack.
struct DepthGuard {
    explicit DepthGuard(ParseCursor& c) : cursor(c) {
        if (++cursor.depth > kMaxParseDepth) throw std::runtime_error(kTooDeepMessage);
    }
    ~DepthGuard() { --cursor.depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    ParseCursor& cursor;
};

bool isOperator(const Token& token, const char* text) {
    return token.kind == TokenKind::Operator && token.text == text;
}

char closingFor(const std::string& open) {
    if (open == "[") return ']';
    if (open == "{") return '}';
    return ')';
}

bool closes(const Token& token, char expected) {
    return token.kind == TokenKind::CloseBracket && token.text.size() == 1 && token.text[0] == expected;
}

BigFractionOm withEngineFlag(BigFractionOm value, const FormulaEngine& engine) {
    if (engine.zeroDivTrigger) value.zeroDivTrigger = true;
    return value;
}

bool isExactIntegerExponent(const BigFractionOm& b, std::uint64_t& magnitude) {
    if (!(b.den.sign == 1 && b.den.limbs.size() == 1 && b.den.limbs[0] == 1)) return false;
    if (b.num.compareMagnitude(BigIntOm(kMaxExactExponent)) > 0) return false;
    magnitude = b.num.limbs[0];
    return true;
}

}  // namespace

BigFractionOm divideWithAxiom(const BigFractionOm& a, const BigFractionOm& b, FormulaEngine& engine) {
    if (b.num.isZero()) {
        // N : 0 = N: the dividend survives, marked.
        engine.zeroDivTrigger = true;
        if (engine.log != nullptr) *engine.log << kAxiomLine;
        BigFractionOm result = a;
        result.zeroDivTrigger = true;
        return result;
    }
    return makeFraction(boundedMultiply(a.num, b.den), boundedMultiply(a.den, b.num),
                        a.zeroDivTrigger || b.zeroDivTrigger);
}

BigFractionOm repeatedProduct(const BigFractionOm& a, std::uint64_t n, bool trigger) {
    // The value of n successive multiplications by a = p/q, each reduced only when its
    // denominator passes 140 limbs. A reduced step always lands on p'^j / q'^j (p', q' the
    // lowest terms of a), so that form is carried along by multiplication instead of paying a
    // gcd per step. The unreduced products N * p and D * q are still formed and size-checked,
    // as the step-by-step definition forms them.
    const BigIntOm& p = a.num;
    const BigIntOm& q = a.den;
    BigIntOm N(1);
    BigIntOm D(1);
    bool lowestTerms = true;  // N / D equals p'^j / q'^j
    bool haveLowest = false;
    BigIntOm pLow;
    BigIntOm qLow;
    for (std::uint64_t j = 0; j < n; ++j) {
        if (p.isZero()) return BigFractionOm(BigIntOm(0), BigIntOm(1), trigger);
        BigIntOm nextN = boundedMultiply(N, p);
        BigIntOm nextD = boundedMultiply(D, q);
        if (nextD.limbs.size() <= kAutoReduceLimbs) {
            N = std::move(nextN);
            D = std::move(nextD);
            lowestTerms = false;
            continue;
        }
        if (!haveLowest) {
            BigFractionOm lowest = makeReducedFraction(p, q);
            pLow = std::move(lowest.num);
            qLow = std::move(lowest.den);
            haveLowest = true;
        }
        if (lowestTerms) {
            N = boundedMultiply(N, pLow);
            D = boundedMultiply(D, qLow);
        } else {
            // Re-enter the lowest-terms form: p'^(j+1) / q'^(j+1) by binary powering.
            BigIntOm pn(1), qn(1), pb = pLow, qb = qLow;
            for (std::uint64_t e = j + 1;;) {
                if (e & 1) {
                    pn = boundedMultiply(pn, pb);
                    qn = boundedMultiply(qn, qb);
                }
                e >>= 1;
                if (e == 0) break;
                pb = boundedMultiply(pb, pb);
                qb = boundedMultiply(qb, qb);
            }
            N = std::move(pn);
            D = std::move(qn);
            lowestTerms = true;
        }
    }
    if (!lowestTerms) return makeFraction(std::move(N), std::move(D), trigger);
    // Already in lowest terms with a positive denominator: no gcd to run again.
    BigFractionOm result;
    result.num = std::move(N);
    result.den = std::move(D);
    result.zeroDivTrigger = trigger;
    return result;
}

namespace {

BigFractionOm powerThroughLogarithm(const BigFractionOm& a, const BigFractionOm& b, FormulaEngine& engine) {
    const BigFractionOm L = lnFrac(a, kPrecision, engine.zeroDivTrigger, engine.log);
    return expFrac(boundedMultiply(b, L), kPrecision);
}

}  // namespace

ParsedValue power(const ParsedValue& base, const BigFractionOm& b, FormulaEngine& engine) {
    const BigFractionOm& a = base.value;
    // The exponent counts as an integer only as held: 4/2 and 2.0 take the transcendental path.
    std::uint64_t n = 0;
    if (!isExactIntegerExponent(b, n)) return {powerThroughLogarithm(a, b, engine), true};
    try {
        const BigFractionOm product = repeatedProduct(a, n, a.zeroDivTrigger || b.zeroDivTrigger);
        if (b.num.isNegative()) return {divideWithAxiom(BigFractionOm(BigIntOm(1), BigIntOm(1)), product, engine), base.approximate};
        return {product, base.approximate};
    } catch (const DigitBoundError&) {
        if (!base.approximate) throw;
    }
    // An approximation's many digits are not the value's size: e^100 is about 2.7e43. Its power
    // goes the way e^100.0 goes, on |a| with the sign of an odd power put back.
    if (engine.log != nullptr) *engine.log << kApproximatePowerLine;
    BigFractionOm r = powerThroughLogarithm(BigFractionOm(a.num.abs(), a.den, a.zeroDivTrigger), b, engine);
    if (a.num.isNegative() && n % 2 == 1) r.num.negate();
    return {std::move(r), true};
}

namespace {

// The functions of one argument: the spellings a formula may use, and the routine.
struct FunctionEntry {
    std::initializer_list<const char*> names;
    BigFractionOm (*routine)(const BigFractionOm& x, FormulaEngine& engine);
};

BigFractionOm lnOf(const BigFractionOm& x, FormulaEngine& engine) {
    return lnFrac(x, kPrecision, engine.zeroDivTrigger, engine.log);
}

const FunctionEntry kFunctions[] = {
    {{"sqrt", "SQRT"}, [](const BigFractionOm& x, FormulaEngine&) { return sqrtFrac(x, kPrecision); }},
    {{"exp", "EXP"}, [](const BigFractionOm& x, FormulaEngine&) { return expFrac(x, kPrecision); }},
    {{"sin", "SIN"}, [](const BigFractionOm& x, FormulaEngine&) { return sinFrac(x, kPrecision); }},
    {{"cos", "COS"}, [](const BigFractionOm& x, FormulaEngine&) { return cosFrac(x, kPrecision); }},
    {{"tan", "TAN"},
     [](const BigFractionOm& x, FormulaEngine& engine) {
         const BigFractionOm s = sinFrac(x, kPrecision);
         return divideWithAxiom(s, cosFrac(x, kPrecision), engine);
     }},
    {{"abs", "ABS"},
     [](const BigFractionOm& x, FormulaEngine&) {
         BigFractionOm r = x;
         r.num = r.num.abs();
         return r;
     }},
    {{"ln", "LN"}, lnOf},
    {{"log", "LOG", "log10"},
     [](const BigFractionOm& x, FormulaEngine& engine) {
         const BigFractionOm lnX = lnOf(x, engine);
         return divideWithAxiom(lnX, lnOf(BigFractionOm(BigIntOm(10), BigIntOm(1)), engine), engine);
     }},
    // zeta is zeta(3) whatever the argument; the argument was still evaluated, with its effects.
    {{"zeta", "ZETA"}, [](const BigFractionOm&, FormulaEngine&) { return zetaFrac(3, kPrecision); }},
};

}  // namespace

BigFractionOm callFunction(const std::string& name, const BigFractionOm& x, FormulaEngine& engine) {
    for (const FunctionEntry& f : kFunctions) {
        for (const char* n : f.names) {
            if (name == n) return f.routine(x, engine);
        }
    }
    throw std::runtime_error("Errore Sintattico: Funzione sconosciuta '" + name + "'");
}

// expression = term { ("+" | "-") term }
ParsedValue parseExpression(ParseCursor& cursor) {
    DepthGuard guard(cursor);
    ParsedValue v = parseTerm(cursor);
    while (isOperator(cursor.current(), "+") || isOperator(cursor.current(), "-")) {
        const bool plus = cursor.current().text == "+";
        cursor.advance();
        const ParsedValue rhs = parseTerm(cursor);
        v.value = plus ? boundedAdd(v.value, rhs.value) : boundedSubtract(v.value, rhs.value);
        v.approximate = v.approximate || rhs.approximate;
    }
    return v;
}

// term = factor { ("*" | "/" | ":") factor }
ParsedValue parseTerm(ParseCursor& cursor) {
    DepthGuard guard(cursor);
    ParsedValue v = parseFactor(cursor);
    while (isOperator(cursor.current(), "*") || isOperator(cursor.current(), "/") ||
           isOperator(cursor.current(), ":")) {
        const bool times = cursor.current().text == "*";
        cursor.advance();
        const ParsedValue rhs = parseFactor(cursor);
        v.value = times ? boundedMultiply(v.value, rhs.value) : divideWithAxiom(v.value, rhs.value, cursor.engine);
        v.approximate = v.approximate || rhs.approximate;
    }
    return v;
}

// factor = "+" factor | "-" factor | primary [ "^" factor ]
ParsedValue parseFactor(ParseCursor& cursor) {
    DepthGuard guard(cursor);
    if (isOperator(cursor.current(), "+")) {
        cursor.advance();
        return parseFactor(cursor);
    }
    if (isOperator(cursor.current(), "-")) {
        cursor.advance();
        ParsedValue v = parseFactor(cursor);
        v.value.num.negate();
        return v;
    }
    ParsedValue base = parsePrimary(cursor);
    if (!isOperator(cursor.current(), "^")) return base;
    cursor.advance();
    const ParsedValue exponent = parseFactor(cursor);
    ParsedValue result = power(base, exponent.value, cursor.engine);
    result.approximate = result.approximate || exponent.approximate;
    return result;
}

// primary = number | bracket-group | name | name bracket-group
ParsedValue parsePrimary(ParseCursor& cursor) {
    DepthGuard guard(cursor);
    const Token& token = cursor.current();
    FormulaEngine& engine = cursor.engine;
    if (token.kind == TokenKind::Number) {
        BigFractionOm value = token.value;
        value.zeroDivTrigger = engine.zeroDivTrigger;
        cursor.advance();
        return {std::move(value), false};
    }
    if (token.kind == TokenKind::OpenBracket) {
        const char expected = closingFor(token.text);
        cursor.advance();
        ParsedValue inner = parseExpression(cursor);
        if (!closes(cursor.current(), expected)) {
            throw std::runtime_error(std::string("Errore Sintattico: Manca parentesi chiusa '") + expected + "'.");
        }
        cursor.advance();
        return {withEngineFlag(std::move(inner.value), engine), inner.approximate};
    }
    if (token.kind == TokenKind::Identifier) {
        const std::string name = token.text;
        cursor.advance();
        if (cursor.current().kind == TokenKind::OpenBracket) {
            const char expected = closingFor(cursor.current().text);
            cursor.advance();
            const ParsedValue argument = parseExpression(cursor);
            if (!closes(cursor.current(), expected)) {
                throw std::runtime_error("Errore Sintattico: Chiusura parentesi errata per '" + name + "'.");
            }
            cursor.advance();
            return {callFunction(name, argument.value, engine), true};
        }
        return {withEngineFlag(lookupConstant(name, engine), engine), true};
    }
    throw std::runtime_error("Errore Sintattico: Token imprevisto '" + token.text + "'");
}

ParseResult FormulaEngine::parse() {
    if (formula.empty()) return zeroParseResult(false);
    try {
        WorkAllowanceScope allowance;
        const std::vector<Token> tokens = tokenize();
        if (tokens.size() == 1) return zeroParseResult(false);
        ParseCursor cursor{tokens, *this};
        ParsedValue parsed = parseExpression(cursor);
        BigFractionOm value = std::move(parsed.value);
        if (cursor.current().kind != TokenKind::End) {
            throw std::runtime_error("Errore Sintattico: Chiusura parentesi o token imprevisto '" +
                                     cursor.current().text + "'");
        }
        if (zeroDivTrigger) value.zeroDivTrigger = true;
        ParseResult result = toParseResult(std::move(value));
        result.approximate = parsed.approximate;
        return result;
    } catch (const std::exception& e) {
        if (log != nullptr) *log << kParseErrorPrefix << e.what() << '\n';
        return zeroParseResult(zeroDivTrigger);
    }
}

}  // namespace veltrano
