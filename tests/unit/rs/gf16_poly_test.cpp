/*
 * Checks GF(16) arithmetic and the polynomial helpers of the Reed-Solomon codec against fixed
 * values or sums worked out term by term. Log tables and generator come from a state each test
 * builds for itself, so the tests can run in any order. Polynomials are stored lowest coefficient
 * first and passed with their degree, not their length. Entries of 0xEE mark storage a helper must
 * leave alone.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "rs/rs_codec.h"
#include "rs_test_util.h"

namespace {

using kf::test::Bytes;
using kf::test::make_state;

// Powers of 2 visit the 15 non-zero elements before repeating; 8 * 2 = 16 reduces to 3, hence
// exp[4] = 3 and log[3] = 4. The extra entries are exp[15] = 1, equal to exp[0], and log[0] = 0,
// although zero is no power of 2.
TEST(Gf16Tables, ContentsIncludingTheExtraEntries) {
    const auto s = make_state<2>();
    const Bytes exp{1, 2, 4, 8, 3, 6, 12, 11, 5, 10, 7, 14, 15, 13, 9, 1};
    const Bytes log{0, 0, 1, 4, 2, 8, 5, 10, 3, 14, 9, 7, 6, 13, 11, 12};
    EXPECT_EQ(Bytes(s.gf_exp, s.gf_exp + 16), exp);
    EXPECT_EQ(Bytes(s.gf_log, s.gf_log + 16), log);
}

TEST(Gf16Tables, SetupIsRepeatable) {
    auto s = make_state<2>();
    const auto before = s;
    kf::rs_setup(s);
    EXPECT_EQ(Bytes(s.gf_exp, s.gf_exp + 16), Bytes(before.gf_exp, before.gf_exp + 16));
    EXPECT_EQ(Bytes(s.gf_log, s.gf_log + 16), Bytes(before.gf_log, before.gf_log + 16));
    EXPECT_EQ(Bytes(s.rs_generator, s.rs_generator + 5),
              Bytes(before.rs_generator, before.rs_generator + 5));
}

TEST(Gf16Mul, Examples) {
    struct Case {
        std::uint8_t a, b, product;
    };
    // 7 * 9 has logs 10 and 14; 24 mod 15 = 9 and exp[9] = 10.
    for (const Case c : {Case{7, 9, 10}, Case{15, 15, 10}, Case{2, 8, 3}, Case{9, 0, 0},
                         Case{0, 9, 0}, Case{1, 13, 13}}) {
        EXPECT_EQ(kf::gf_mul(c.a, c.b), c.product) << int(c.a) << " * " << int(c.b);
    }
}

TEST(Gf16Mul, AgreesWithLogTablesForAllPairs) {
    const auto s = make_state<2>();
    // Zero is left out because log[0] equals log[1], so the table formula would treat a zero
    // operand as 1.
    for (int a = 1; a < 16; ++a) {
        for (int b = 1; b < 16; ++b) {
            const int expected = s.gf_exp[(s.gf_log[a] + s.gf_log[b]) % 15];
            EXPECT_EQ(kf::gf_mul(std::uint8_t(a), std::uint8_t(b)), expected) << a << " * " << b;
        }
    }
}

TEST(Gf16Mul, LooksOnlyAtLowFourBitsOfSecondOperand) {
    EXPECT_EQ(kf::gf_mul(7, 0x19), kf::gf_mul(7, 9));
}

TEST(Gf16Inv, AllElementsIncludingZero) {
    const auto s = make_state<2>();
    // inv[0] = 1 is a convention, not an inverse, so the product check skips it.
    const Bytes inv{1, 1, 9, 14, 13, 11, 7, 6, 15, 2, 12, 5, 10, 4, 3, 8};
    for (int a = 0; a < 16; ++a) {
        EXPECT_EQ(kf::gf_inv(s, std::uint8_t(a)), inv[a]) << a;
        if (a != 0) {
            EXPECT_EQ(kf::gf_mul(std::uint8_t(a), inv[a]), 1) << a;
        }
    }
}

TEST(Gf16Div, ZeroDivisorReturnsDividend) {
    const auto s = make_state<2>();
    // With 1 as the inverse of 0, 5 / 0 gives 5. For 10 / 9 the logs are 9 - 14 = -5, which is 10
    // mod 15, and exp[10] = 7.
    EXPECT_EQ(kf::gf_div(s, 5, 0), 5);
    EXPECT_EQ(kf::gf_div(s, 1, 2), 9);
    EXPECT_EQ(kf::gf_div(s, 10, 9), 7);
}

TEST(RsGenerator, CoefficientsForBothCodes) {
    const auto s2 = make_state<2>();
    const auto s1 = make_state<1>();
    // (x + 2)(x + 4)(x + 8)(x + 3), with the leading 1 stored last; T = 1 keeps the first two
    // factors, x^2 + 6x + 8.
    EXPECT_EQ(Bytes(s2.rs_generator, s2.rs_generator + 5), (Bytes{7, 8, 12, 13, 1}));
    EXPECT_EQ(Bytes(s1.rs_generator, s1.rs_generator + 3), (Bytes{8, 6, 1}));
}

template <int RS_T> void expect_generator_roots() {
    const auto s = make_state<RS_T>();
    for (std::uint8_t e = 0; e <= 15; ++e) {
        // The last argument is the exponent e of the point alpha^e, not the point itself.
        const std::uint8_t v = kf::poly_eval(s, s.rs_generator, 2 * RS_T, e);
        if (e >= 1 && e <= 2 * RS_T) {
            EXPECT_EQ(v, 0) << "e=" << int(e);
        } else {
            EXPECT_NE(v, 0) << "e=" << int(e);
        }
    }
    // alpha^15 = alpha^0 = 1, so both ends of the exponent range name the same point.
    EXPECT_EQ(kf::poly_eval(s, s.rs_generator, 2 * RS_T, 0),
              kf::poly_eval(s, s.rs_generator, 2 * RS_T, 15));
}

TEST(PolyEval, GeneratorRootsAreExactlyAlpha1To2T) {
    expect_generator_roots<1>();
    expect_generator_roots<2>();
    const auto s = make_state<2>();
    EXPECT_EQ(kf::poly_eval(s, s.rs_generator, 4, 0), 15);
    EXPECT_EQ(kf::poly_eval(s, s.rs_generator, 4, 15), 15);
}

TEST(PolyEval, DegreeZeroAndDirectSum) {
    const auto s = make_state<2>();
    const std::uint8_t c[1] = {11};
    EXPECT_EQ(kf::poly_eval(s, c, 0, 7), 11);
    // p(x) = 3 + 5x + 9x^2 at alpha^e, summed term by term.
    const std::uint8_t p[3] = {3, 5, 9};
    for (std::uint8_t e = 0; e <= 15; ++e) {
        const std::uint8_t x = s.gf_exp[e % 15];
        // Addition is XOR. For e = 1, x = 2 and the terms are 3 ^ 10 ^ 2 = 11.
        const std::uint8_t expected = 3 ^ kf::gf_mul(5, x) ^ kf::gf_mul(9, kf::gf_mul(x, x));
        EXPECT_EQ(kf::poly_eval(s, p, 2, e), expected) << int(e);
    }
}

TEST(PolyDerivative, KeepsOddTermsMovedDown) {
    std::uint8_t p[5] = {1, 6, 7, 11, 0xEE};
    // In characteristic 2 the even powers vanish: 1 + 6x + 7x^2 + 11x^3 becomes 6 + 11x^2, and the
    // old top entry is cleared.
    kf::poly_derivative(p, 3);
    EXPECT_EQ(Bytes(p, p + 5), (Bytes{6, 0, 11, 0, 0xEE}));
}

TEST(PolyMulTrunc, DropsTermsAbove2TAndWritesNothingBeyond) {
    // (1 + 2x) * (3 + x + 4x^2 + 5x^3 + 6x^4): the x^5 term 2*6 is dropped for RS_T = 2.
    std::uint8_t a[7] = {1, 2, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    const std::uint8_t b[5] = {3, 1, 4, 5, 6};
    kf::poly_mul_trunc<2>(a, 1, b, 4);
    using kf::gf_mul;
    // The product replaces a, so a needs room for it; the values are 3, 7, 6, 13, 12.
    const Bytes expected{3,
                         std::uint8_t(1 ^ gf_mul(2, 3)),
                         std::uint8_t(4 ^ gf_mul(2, 1)),
                         std::uint8_t(5 ^ gf_mul(2, 4)),
                         std::uint8_t(6 ^ gf_mul(2, 5)),
                         0xEE,
                         0xEE};
    EXPECT_EQ(Bytes(a, a + 7), expected);
}

TEST(PolyMulTrunc, ShortProductWritesOnlyItsDegree) {
    std::uint8_t a[5] = {2, 1, 0xEE, 0xEE, 0xEE};
    const std::uint8_t b[2] = {4, 1};
    kf::poly_mul_trunc<2>(a, 1, b, 1); // (x + 2)(x + 4) = x^2 + 6x + 8
    EXPECT_EQ(Bytes(a, a + 5), (Bytes{8, 6, 1, 0xEE, 0xEE}));
}

TEST(PolyShift, MultipliesByX) {
    std::uint8_t p[5] = {3, 4, 5, 0xEE, 0xEE};
    kf::poly_shift(p, 2);
    EXPECT_EQ(Bytes(p, p + 5), (Bytes{0, 3, 4, 5, 0xEE}));
}

TEST(PolyMod, RemainderOfGeneratorMultipleIsZero) {
    const auto s = make_state<2>();
    // (x + 1) * g(x)
    std::uint8_t buf[6] = {7, 15, 4, 1, 12, 1};
    // Removing x * g leaves {7, 8, 12, 13, 1, 0}, which is g itself, and removing g leaves zero.
    kf::poly_mod(buf, 5, s.rs_generator, 4);
    EXPECT_EQ(Bytes(buf, buf + 6), Bytes(6, 0));
}

TEST(PolyMod, RemainderOfX4IsGeneratorLowerPart) {
    const auto s = make_state<2>();
    std::uint8_t buf[5] = {0, 0, 0, 0, 1};
    kf::poly_mod(buf, 4, s.rs_generator, 4);
    EXPECT_EQ(Bytes(buf, buf + 5), (Bytes{7, 8, 12, 13, 0}));
}

TEST(PolyMod, NothingHappensWhenTopBelowDegreeOrDegreeZero) {
    // g stops before its leading coefficient, so reading g[4] would run past the array.
    const std::uint8_t g[4] = {7, 8, 12, 13};
    std::uint8_t buf[4] = {1, 2, 3, 4};
    kf::poly_mod(buf, 3, g, 4);
    EXPECT_EQ(Bytes(buf, buf + 4), (Bytes{1, 2, 3, 4}));
    kf::poly_mod(buf, 3, g, 0);
    EXPECT_EQ(Bytes(buf, buf + 4), (Bytes{1, 2, 3, 4}));
}

} // namespace
