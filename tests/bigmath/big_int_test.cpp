// SPDX-License-Identifier: GPL-3.0-or-later
// Edge cases of BigInt and BigIntOm: text conversion, signs, truncating division, gcd,
// the small-factor operations, and the exact exceptions each class raises.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "big_int_printer.h"
#include "bigmath/big_int.h"

namespace veltrano {
namespace {

using Limbs = std::vector<std::uint64_t>;

// Runs f and checks that it throws exactly Ex (not a subclass) with the given message.
template <class Ex, class F>
void expectThrowExactly(F f, const std::string& message) {
    // If f returns normally, the test records a failure and goes on. An exception that is neither
    // Ex nor derived from it escapes the try, and GoogleTest then reports it as a failure of the
    // test.
    try {
        f();
        ADD_FAILURE() << "no exception, expected: " << message;
    } catch (const Ex& e) {
        // The catch also accepts subclasses of Ex. Comparing typeid of the caught reference, which
        // names the dynamic type of a polymorphic exception, is what rejects them.
        EXPECT_EQ(typeid(e), typeid(Ex));
        EXPECT_EQ(std::string(e.what()), message);
    }
}

// The two classes share their algorithms; each carries its own parse messages.
template <class Int>
struct Messages;
// Only BigInt and BigIntOm have specializations, so naming Messages with any other type fails to
// compile, because the primary template is declared and never defined.
template <>
struct Messages<BigInt> {
    static constexpr const char* noDigits = "Stringa BigInt senza cifre.";
    static constexpr const char* badChar = "Carattere non numerico in BigInt::fromString.";
};
template <>
struct Messages<BigIntOm> {
    static constexpr const char* noDigits = "Stringa BigIntOm senza cifre.";
    static constexpr const char* badChar = "Carattere non numerico in BigIntOm::fromString.";
};

// Each TYPED_TEST below runs once for BigInt and once for BigIntOm, with TypeParam set to that
// class. parse is reached through this-> because the fixture is a dependent base.
template <class Int>
class BigIntTypedTest : public ::testing::Test {
protected:
    static Int parse(const char* text) { return Int::fromString(text); }
};

using IntTypes = ::testing::Types<BigInt, BigIntOm>;
TYPED_TEST_SUITE(BigIntTypedTest, IntTypes);

TYPED_TEST(BigIntTypedTest, FromStringAccepts) {
    struct Case {
        const char* text;
        const char* printed;
        Limbs limbs;
        std::int32_t sign;
    };
    // Limbs are expected least significant first in base 10^9, so -123456789012 splits into
    // 456789012 and then 123. Whitespace is skipped anywhere, even between sign and digits. Zero
    // always comes out as one zero limb with sign +1, even when written -0.
    const Case cases[] = {
        {"", "0", {0}, 1},
        {"   \t\n", "0", {0}, 1},
        {" - 12 345", "-12345", {12345}, -1},
        {"-0", "0", {0}, 1},
        {"-000000000000", "0", {0}, 1},
        {"0000000000001", "1", {1}, 1},
        {"+42", "42", {42}, 1},
        {"1\t2\r\n3\v4\f5", "12345", {12345}, 1},
        {"1000000000", "1000000000", {0, 1}, 1},
        {"-123456789012", "-123456789012", {456789012, 123}, -1},
        {"999999999999999999", "999999999999999999", {999999999, 999999999}, 1},
        {"1000000000000000000000000000", "1000000000000000000000000000", {0, 0, 0, 1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TypeParam v = TypeParam::fromString(c.text);
        EXPECT_EQ(v.limbs, c.limbs);
        EXPECT_EQ(v.sign, c.sign);
        EXPECT_EQ(v.toString(), c.printed);
    }
}

TYPED_TEST(BigIntTypedTest, FromStringRejectsWithOwnMessages) {
    // A sign with no digit after it raises the no-digits message. A second sign, a sign after
    // digits, punctuation, a letter or a non-ASCII digit raises the bad-character message, each
    // with the class's own text.
    for (const char* text : {"-", "+", " - ", "\t+\n"}) {
        SCOPED_TRACE(text);
        expectThrowExactly<std::invalid_argument>([&] { TypeParam::fromString(text); },
                                                  Messages<TypeParam>::noDigits);
    }
    for (const char* text : {"+-5", "--5", "1.5", "12a", "5-", "1,000", "0x10", "١"}) {
        SCOPED_TRACE(text);
        expectThrowExactly<std::invalid_argument>([&] { TypeParam::fromString(text); },
                                                  Messages<TypeParam>::badChar);
    }
}

// Limbs are set directly rather than parsed. Every limb below the top one is zero-padded to nine
// digits, so {5, 7} prints as 7 followed by 000000005.
TYPED_TEST(BigIntTypedTest, ToStringPadsInnerLimbs) {
    TypeParam v;
    v.limbs = {5, 7};
    EXPECT_EQ(v.toString(), "7000000005");
    v.limbs = {0, 0, 1};
    v.sign = -1;
    EXPECT_EQ(v.toString(), "-1000000000000000000");
    EXPECT_EQ(TypeParam().toString(), "0");
}

TYPED_TEST(BigIntTypedTest, SignedConstructorCoversTheWholeRange) {
    // The minimum's magnitude is one larger than the int64 maximum, so this is the one value whose
    // negation does not fit in int64.
    EXPECT_EQ(TypeParam(std::numeric_limits<std::int64_t>::min()).toString(), "-9223372036854775808");
    EXPECT_EQ(TypeParam(std::numeric_limits<std::int64_t>::max()).toString(), "9223372036854775807");
    EXPECT_EQ(TypeParam(-1).limbs, Limbs({1}));
    const TypeParam zero(0);
    EXPECT_EQ(zero.limbs, Limbs({0}));
    EXPECT_EQ(zero.sign, 1);
}

// Only BigInt takes a uint64 here. 10^9 just exceeds the largest one-limb value, so it carries
// into a second limb, giving {0, 1}.
TEST(BigIntTest, UnsignedConstructor) {
    EXPECT_EQ(BigInt(std::numeric_limits<std::uint64_t>::max()).toString(), "18446744073709551615");
    EXPECT_EQ(BigInt(std::uint64_t{1000000000}).limbs, Limbs({0, 1}));
}

TYPED_TEST(BigIntTypedTest, CompareMagnitudeIgnoresSign) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // compareMagnitude returns -1, 0 or 1 from absolute values alone. Each case is also run with
    // its operands swapped, which must negate the result.
    const Case cases[] = {
        {"5", "-5", 0},          {"-7", "3", 1},
        {"999999999", "1000000000", -1},  // fewer limbs is smaller
        {"2000000001", "1000000002", 1},  // equal counts: the top limb decides
        {"1000000002", "1000000001", 1},  // then the next one
        {"0", "-0", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(this->parse(c.a).compareMagnitude(this->parse(c.b)), c.expected);
        EXPECT_EQ(this->parse(c.b).compareMagnitude(this->parse(c.a)), -c.expected);
    }
}

TYPED_TEST(BigIntTypedTest, AddSubtractMultiplySigns) {
    struct Case {
        const char* a;
        const char* b;
        const char* sum;
        const char* difference;
        const char* product;
    };
    // The cases straddle the 10^9 limb boundary both ways. 999999999 + 1 must carry into a second
    // limb, and 1000000000 - 1 must borrow back down to one. The last product, 999999999999999999
    // squared, fills four limbs.
    const Case cases[] = {
        {"5", "-5", "0", "10", "-25"},
        {"-3", "5", "2", "-8", "-15"},
        {"3", "-5", "-2", "8", "-15"},
        {"-3", "-3", "-6", "0", "9"},
        {"0", "-5", "-5", "5", "0"},
        {"-5", "0", "-5", "-5", "0"},
        {"999999999", "1", "1000000000", "999999998", "999999999"},
        {"1000000000", "-1", "999999999", "1000000001", "-1000000000"},
        {"-1000000000000000000", "1", "-999999999999999999", "-1000000000000000001", "-1000000000000000000"},
        {"999999999999999999", "999999999999999999", "1999999999999999998", "0",
         "999999999999999998000000000000000001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " and " + c.b);
        const TypeParam a = this->parse(c.a);
        const TypeParam b = this->parse(c.b);
        // Comparing with the parsed value also checks normalization: no high zero limb, no -0.
        EXPECT_EQ(a.add(b), this->parse(c.sum));
        EXPECT_EQ(a.subtract(b), this->parse(c.difference));
        EXPECT_EQ(a.multiply(b), this->parse(c.product));
        // Multiplying in both orders checks that the product and its sign do not depend on operand
        // order.
        EXPECT_EQ(b.multiply(a), this->parse(c.product));
    }
}

TYPED_TEST(BigIntTypedTest, MagnitudeOperationsIgnoreSigns) {
    const TypeParam a = this->parse("-1000000000");
    const TypeParam b = this->parse("-1");
    // Both functions work on absolute values and give non-negative results: 1000000000 + 1 =
    // 1000000001 and 1000000000 - 1 = 999999999. A value minus itself gives the default zero.
    EXPECT_EQ(TypeParam::addMagnitudes(a, b), this->parse("1000000001"));
    EXPECT_EQ(TypeParam::subtractMagnitudes(a, b), this->parse("999999999"));
    EXPECT_EQ(TypeParam::subtractMagnitudes(a, a), TypeParam());
}

TYPED_TEST(BigIntTypedTest, DivModTruncatesTowardZero) {
    struct Case {
        const char* a;
        const char* b;
        const char* quotient;
        const char* remainder;
    };
    // The expected quotients truncate toward zero and the remainder takes the dividend's sign, so
    // a = q*b + r. For example, -7 / 2 gives q = -3 and r = -1, since -3*2 - 1 = -7. The last case
    // divides a four-limb dividend by a three-limb divisor.
    const Case cases[] = {
        {"-7", "2", "-3", "-1"},
        {"7", "-2", "-3", "1"},
        {"-7", "-2", "3", "-1"},
        {"3", "7", "0", "3"},
        {"-3", "7", "0", "-3"},
        {"0", "-5", "0", "0"},
        {"5", "-5", "-1", "0"},
        {"-123456789012345678901", "-123456789012345678901", "1", "0"},
        {"-6000000000", "3000000000", "-2", "0"},
        {"1000000000000000000", "999999999", "1000000001", "1"},
        {"-1000000000000000000000000000", "1000000000000000001", "-999999999", "-999999999000000001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        TypeParam q;
        TypeParam r;
        this->parse(c.a).divMod(this->parse(c.b), q, r);
        EXPECT_EQ(q, this->parse(c.quotient));
        EXPECT_EQ(r, this->parse(c.remainder));
        // quotient is expected to agree with the quotient that divMod delivers.
        EXPECT_EQ(this->parse(c.a).quotient(this->parse(c.b)), this->parse(c.quotient));
    }
}

TYPED_TEST(BigIntTypedTest, DivModMayWriteIntoItsOperands) {
    TypeParam x = this->parse("-123456789012345678901234567");
    TypeParam y = this->parse("98765432109876");
    // x and y serve as operands and as the outputs at once, so the expected q and r show that
    // divMod must not let a written result disturb inputs it still reads. The remainder stays
    // negative, like the dividend.
    x.divMod(y, x, y);
    EXPECT_EQ(x, this->parse("-1249999988609"));
    EXPECT_EQ(y, this->parse("-37716064832083"));

    TypeParam small = this->parse("17");
    const TypeParam divisor = this->parse("100000000000");
    TypeParam rest;
    small.divMod(divisor, small, rest);  // quotient 0 written over the dividend
    EXPECT_EQ(small, TypeParam());
    EXPECT_EQ(rest, this->parse("17"));
}

TYPED_TEST(BigIntTypedTest, DivisionByZeroThrowsAndDeliversNothing) {
    const TypeParam a = this->parse("-123456789012345");
    TypeParam q = this->parse("11");
    TypeParam r = this->parse("22");
    const char* message = "Divisione per zero BigInt.";  // the same text for both classes
    // Each call divides by zero, once through a zero parsed from -0. The checks after the three
    // calls require a, q and r to keep their earlier values.
    expectThrowExactly<std::runtime_error>([&] { a.divMod(TypeParam(), q, r); }, message);
    expectThrowExactly<std::runtime_error>([&] { a.quotient(this->parse("-0")); }, message);
    expectThrowExactly<std::runtime_error>([&] { a.remainder(TypeParam()); }, message);
    EXPECT_EQ(a, this->parse("-123456789012345"));
    EXPECT_EQ(q, this->parse("11"));
    EXPECT_EQ(r, this->parse("22"));
}

TYPED_TEST(BigIntTypedTest, Gcd) {
    struct Case {
        const char* a;
        const char* b;
        const char* gcd;
    };
    // gcd(0, 0) is expected to be 1, not 0. Otherwise the result is non-negative whatever the
    // signs, and gcd with zero is the other operand's magnitude. 10^21 and 75*10^11 share
    // 25*10^11. Each case is also run with operands swapped.
    const Case cases[] = {
        {"0", "0", "1"},
        {"0", "5", "5"},
        {"-5", "0", "5"},
        {"-4", "6", "2"},
        {"-12", "-18", "6"},
        {"17", "17", "17"},
        {"1", "1000000000000000000", "1"},
        {"1000000000000000000000", "7500000000000", "2500000000000"},
        {"-2305843009213693951", "2305843009213693951000000000", "2305843009213693951"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + ", " + c.b);
        const TypeParam g = TypeParam::gcd(this->parse(c.a), this->parse(c.b));
        EXPECT_EQ(g, this->parse(c.gcd));
        EXPECT_EQ(TypeParam::gcd(this->parse(c.b), this->parse(c.a)), this->parse(c.gcd));
    }
}

TYPED_TEST(BigIntTypedTest, MultiplyPow10) {
    struct Case {
        const char* value;
        std::int32_t k;
        const char* expected;
    };
    // Zero and negative exponents leave the value unchanged, and zero stays zero. k = 27 shifts by
    // three whole limbs, while k = 8 splits the digits across a limb boundary: 123456789 * 10^8
    // pushes its top digits into a second limb.
    const Case cases[] = {
        {"7", 0, "7"},
        {"7", 10, "70000000000"},
        {"7", -3, "7"},
        {"0", 5, "0"},
        {"-7", 9, "-7000000000"},
        {"123456789", 8, "12345678900000000"},
        {"999999999", 1, "9999999990"},
        {"-999999999999999999", 27, "-999999999999999999000000000000000000000000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " * 10^" + std::to_string(c.k));
        EXPECT_EQ(this->parse(c.value).multiplyPow10(c.k), this->parse(c.expected));
    }
}

TYPED_TEST(BigIntTypedTest, MultiplySmallAndDivideSmall) {
    struct Case {
        const char* value;
        std::uint64_t k;
        const char* product;
        const char* quotient;
    };
    // An empty expected string skips that operation for the case. Here divideSmall by 0 and
    // multiplySmall by 10^9 are skipped, since both throw in the next test. divideSmall truncates
    // toward zero, so -7 / 2 gives -3.
    const Case cases[] = {
        {"-7", 2, "-14", "-3"},
        {"-1", 10, "-10", "0"},  // a zero quotient has sign +1
        {"0", 7, "0", "0"},
        {"-5", 0, "0", ""},
        {"1000000000000000000", 999999999, "999999999000000000000000000", "1000000001"},
        {"-999999999999999999", 1, "-999999999999999999", "-999999999999999999"},
        {"1000000000000000000", 1000000000, "", "1000000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " and " + std::to_string(c.k));
        const TypeParam v = this->parse(c.value);
        // Testing the first character is enough, because every field holds a string literal.
        if (*c.product != '\0') {
            EXPECT_EQ(v.multiplySmall(c.k), this->parse(c.product));
        }
        if (*c.quotient != '\0') {
            EXPECT_EQ(v.divideSmall(c.k), this->parse(c.quotient));
        }
    }
}

// Factors outside the limb range would corrupt the value; they are refused instead.
TYPED_TEST(BigIntTypedTest, SmallFactorsOutOfRangeThrow) {
    const TypeParam v = this->parse("-123456789123456789");
    // multiplySmall refuses 10^9 and above even on a zero value. divideSmall refuses 0 and
    // 1000000001, though the previous test divides by 10^9 itself. The final check requires v
    // unchanged by the refused calls.
    for (std::uint64_t k : {std::uint64_t{1000000000}, std::uint64_t{1000000001},
                            std::numeric_limits<std::uint64_t>::max()}) {
        SCOPED_TRACE(k);
        EXPECT_THROW(v.multiplySmall(k), std::runtime_error);
        EXPECT_THROW(TypeParam().multiplySmall(k), std::runtime_error);
    }
    EXPECT_THROW(v.divideSmall(0), std::runtime_error);
    EXPECT_THROW(v.divideSmall(1000000001), std::runtime_error);
    EXPECT_EQ(v, this->parse("-123456789123456789"));
}

TYPED_TEST(BigIntTypedTest, NormalizeDropsHighZerosAndNegativeZero) {
    // normalize trims high zero limbs and keeps a nonzero value's sign. In the second case v still
    // carries sign -1 from the first, and with only zero left it must keep one limb and reset the
    // sign to +1.
    TypeParam v;
    v.limbs = {5, 0, 0};
    v.sign = -1;
    v.normalize();
    EXPECT_EQ(v.limbs, Limbs({5}));
    EXPECT_EQ(v.sign, -1);
    v.limbs = {0, 0};
    v.normalize();
    EXPECT_EQ(v.limbs, Limbs({0}));
    EXPECT_EQ(v.sign, 1);
}

// Digits of the magnitude are counted: zero has one digit, the minus sign adds none, and 10^9
// gains a tenth digit as it moves into a second limb.
TEST(BigIntDigitCount, CountsTheMagnitude) {
    const std::pair<const char*, std::size_t> cases[] = {
        {"0", 1}, {"9", 1}, {"-10", 2}, {"999999999", 9}, {"1000000000", 10}, {"-123456789012345678901", 21}};
    for (const auto& [text, digits] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(BigInt::fromString(text).digitCount(), digits);
    }
}

TEST(BigIntLeadingValue, ReadsTheThreeLimbsBelowPositionK) {
    // Limbs, least significant first: 4, 3, 2, 1.
    const BigInt x = BigInt::fromString("1000000002000000003000000004");
    // The expected values combine limbs k-1, k-2 and k-3 as l[k-1] + l[k-2]*1e-9 + l[k-3]*1e-18,
    // with positions outside the value read as 0. For k = 6 only limb 3, which is 1, lands in the
    // 1e-18 place. The sign does not enter.
    EXPECT_EQ(leadingValue(x, 4), 1.0 + 2e-9 + 3e-18);
    EXPECT_EQ(leadingValue(x, 3), 2.0 + 3e-9 + 4e-18);
    EXPECT_EQ(leadingValue(x, 6), 0.0 + 0.0 + 1e-18);
    EXPECT_EQ(leadingValue(x, 0), 0.0);
    EXPECT_EQ(leadingValue(BigInt::fromString("-1000000002000000003000000004"), 4), leadingValue(x, 4));
}

// A deadline ends metered work past it, from the first charge, and only metered work; a
// deadline ahead, or one whose scope has ended, leaves the same work alone.
TEST(WorkDeadline, EndsMeteredWorkPastItOnly) {
    // a and b hold the same value in the two classes, and only BigIntOm's multiply is expected to
    // throw WorkOverBudget. An inner scope with a later deadline takes over, and when it ends the
    // outer, past deadline applies again.
    const BigIntOm a = BigIntOm::fromString("123456789123456789123456789");
    const BigInt b = BigInt::fromString("123456789123456789123456789");
    const auto now = std::chrono::steady_clock::now();
    {
        const WorkDeadlineScope past(now - std::chrono::seconds(1));
        EXPECT_THROW(a.multiply(a), WorkOverBudget);
        EXPECT_NO_THROW(b.multiply(b));
        {
            const WorkDeadlineScope ahead(now + std::chrono::hours(1));
            EXPECT_NO_THROW(a.multiply(a));
        }
        EXPECT_THROW(a.multiply(a), WorkOverBudget);  // the outer one again
    }
    // With every scope ended, no deadline is in force, and the same product completes.
    EXPECT_NO_THROW(a.multiply(a));
}

}  // namespace
}  // namespace veltrano
