// The command line's validation layer: what each parser accepts and refuses.
#include "lab/cli/validate.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kf::lab {
namespace {

// Without explicit bounds the minimum is 1. Exponents and fractions are accepted as long as the
// value comes out whole: 2.5e3 is 2500, while 1.5 and 1e-3 are refused.
TEST(Validate, CountsAreWholePositiveAndRepresentable) {
    EXPECT_EQ(parse_count("10000", "--frames"), 10000u);
    EXPECT_EQ(parse_count("1e6", "--frames"), 1000000u);
    EXPECT_EQ(parse_count("2.5e3", "--frames"), 2500u);
    // The largest 64-bit value has no exact double, the nearest being 2^64, so this fails if plain
    // digits go through floating point. One more, in the list below, must be refused and not wrap
    // to 0.
    EXPECT_EQ(parse_count("18446744073709551615", "--frames"), UINT64_MAX);
    EXPECT_EQ(parse_count("0", "--max-damaged", 0), 0u);
    // strtoull would skip the space in " 5", take the sign of "+5" and turn "-5" into a huge
    // number, so these entries hold the parser to stricter rules than the C library's.
    for (const char *bad : {"-5", "0", "", "+5", "1.5", "1e-3", "18446744073709551616", "2e19",
                            "nan", "inf", "5x", " 5", "0x10"}) {
        EXPECT_THROW(parse_count(bad, "--frames"), UsageError) << bad;
    }
    EXPECT_THROW(parse_count("65", "--jobs", 0, 64), UsageError);
    try {
        parse_count("-5", "--frames");
        // Reached only if nothing was thrown. The try block is here because EXPECT_THROW checks
        // the type but not the message.
        FAIL();
    } catch (const UsageError &e) {
        EXPECT_STREQ(e.what(), "--frames: expected a whole number of at least 1, got '-5'");
    }
}

TEST(Validate, RealsAreFiniteAndInRange) {
    EXPECT_EQ(parse_probability("1e-3", "--bsc"), 1e-3);
    EXPECT_EQ(parse_probability("0", "--bsc"), 0);
    EXPECT_EQ(parse_probability("1", "--bsc"), 1);
    // NaN compares false with both bounds, so a plain below-0-or-above-1 check would let it
    // through. 1e400 is well formed but overflows a double.
    for (const char *bad : {"nan", "-1", "2", "1.0000001", "inf", "", "0.1.", "1e400"})
        EXPECT_THROW(parse_probability(bad, "--bsc"), UsageError) << bad;
    EXPECT_EQ(parse_finite("-3.5", "--ebn0"), -3.5);
    EXPECT_THROW(parse_finite("nan", "--ebn0"), UsageError);
    EXPECT_THROW(parse_finite("-inf", "--ebn0"), UsageError);
    EXPECT_EQ(parse_seconds("0", "--time-limit"), 0);
    EXPECT_EQ(parse_seconds("2.5", "--time-limit"), 2.5);
    for (const char *bad : {"-1", "nan", "-0.5", "inf"})
        EXPECT_THROW(parse_seconds(bad, "--time-limit"), UsageError) << bad;
}

TEST(Validate, SizesPortsAndDepthsAreDigitsOnly) {
    EXPECT_EQ(parse_whole("15", "--kiss-port", 0, 15, WholeForm::Digits), 15u);
    EXPECT_EQ(parse_whole("0", "--kiss-port", 0, 15, WholeForm::Digits), 0u);
    // What a count takes beyond digits is refused here, with the same message.
    for (const char *bad : {"1.0", "1e1", "1e0", "-3", "+3", "", "16", "99999999999999999999"})
        EXPECT_THROW(parse_whole(bad, "--kiss-port", 0, 15, WholeForm::Digits), UsageError) << bad;
    // The same text and bounds as a refused entry above, so the form alone decides: 1e1 is 10 as a
    // count.
    EXPECT_EQ(parse_whole("1e1", "--frames", 0, 15, WholeForm::Count), 10u);
    try {
        parse_whole("1.0", "--kiss-port", 0, 15, WholeForm::Digits);
        FAIL();
    } catch (const UsageError &e) {
        EXPECT_STREQ(e.what(), "--kiss-port: expected a whole number from 0 to 15, got '1.0'");
    }
    EXPECT_EQ(parse_whole_list("4,100,1365", "--length", 4, 1365, WholeForm::Digits),
              (std::vector<uint64_t>{4, 100, 1365}));
    // One bad element refuses the whole list: 100,3 fails because 3 is below the minimum of 4.
    for (const char *bad : {"100,", ",", "100,,200", "100,3", "1e2"})
        EXPECT_THROW(parse_whole_list(bad, "--length", 4, 1365, WholeForm::Digits), UsageError)
            << bad;
}

TEST(Validate, ModuleSpecsAreStrict) {
    const ModuleSpec plain = parse_module_spec("fecplain+flipcount", "--modules");
    EXPECT_EQ(plain.chain, "fecplain+flipcount");
    // No suffix leaves the depth unset, which differs from the explicit 0 of fecweave@0.
    EXPECT_FALSE(plain.depth);
    const ModuleSpec deep = parse_module_spec("fecweave@8", "--modules");
    EXPECT_EQ(deep.chain, "fecweave");
    EXPECT_EQ(deep.depth, 8);
    EXPECT_EQ(parse_module_spec("fecweave@0", "--modules").depth, 0);
    EXPECT_EQ(parse_module_spec("fecweave@65535", "--modules").depth, 65535);
    // 65536 is one past the 16-bit range and would become 0 if truncated. A chain of two names
    // passes above, but three are refused, as is a depth followed by another module.
    for (const char *bad :
         {"fecweave@abc", "fecweave@", "@8", "fecweave@-1", "fecweave@65536", "fecweave@8@9",
          "fecweave@8+flipcount", "a+b+c", "+flipcount", "fecplain+", "", "fec\nweave"})
        EXPECT_THROW(parse_module_spec(bad, "--modules"), UsageError) << bad;
    // The word all stays a single entry here and is not expanded into modules.
    EXPECT_EQ(parse_module_list("all,fecweave@4", "--modules").size(), 2u);
    for (const char *bad : {"", ",", "fecweave,", ",fecweave", "a,,b"})
        EXPECT_THROW(parse_module_list(bad, "--modules"), UsageError) << bad;
}

TEST(Validate, DepthsOutsideTheInterleavingRangeCarryANote) {
    EXPECT_EQ(depth_note(8), "");
    EXPECT_EQ(depth_note(64), "");
    // Depths 0, 1 and 65 parse without error, so the note is what tells the user that they do not
    // interleave.
    EXPECT_NE(depth_note(0).find("no interleaving"), std::string::npos);
    EXPECT_NE(depth_note(65).find("no interleaving"), std::string::npos);
    EXPECT_NE(depth_note(1).find("no interleaving"), std::string::npos);
    EXPECT_NO_THROW(require_depth_field("fecweave", true, 8));
    EXPECT_NO_THROW(require_depth_field("triprep", false, std::nullopt));
    EXPECT_THROW(require_depth_field("triprep", false, 8), UsageError);
}

TEST(Validate, ValueListsCheckEveryValue) {
    const auto probability = [](std::string_view t, std::string_view w) {
        return parse_probability(t, w);
    };
    // The range is written first..last:count, and true selects geometric spacing: each step here
    // multiplies by 10, giving 1e-4, 1e-3 and 1e-2. Even spacing would put 0.00505 in the middle.
    const auto v = parse_value_list("1e-4..1e-2:3", "--bsc", true, probability);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0], 1e-4);
    EXPECT_NEAR(v[1], 1e-3, 1e-15);
    EXPECT_EQ(v[2], 1e-2); // the ends exactly as given
    // An end computed by repeated multiplication could land just above 1 and stop being a
    // probability, hence the exact comparison.
    EXPECT_EQ(parse_value_list("1e-3..1:7", "--bsc", true, probability).back(), 1.0);
    EXPECT_EQ(parse_value_list("0.01,0.1", "--bsc", true, probability).size(), 2u);
    // Zero is a valid probability by itself but cannot start a geometric range, since no ratio
    // leads away from it.
    for (const char *bad :
         {"-1", "2", "nan", "0..1e-2:3", "1e-4..2:3", "1e-4..1e-2", "1e-4..1e-2:0",
          "1e-4..1e-2:1.5", "1e-4..1e-2:1e9", "", "0.1,,0.2", "0.1,"})
        EXPECT_THROW(parse_value_list(bad, "--bsc", true, probability), UsageError) << bad;
    const auto finite = [](std::string_view t, std::string_view w) { return parse_finite(t, w); };
    EXPECT_EQ(parse_value_list("-2..8:6", "--ebn0", false, finite).size(), 6u);
    EXPECT_THROW(parse_value_list("nan..8:6", "--ebn0", false, finite), UsageError);
}

TEST(Validate, FileNamesAndPaths) {
    EXPECT_EQ(check_file_name("sweep-1", "--name"), "sweep-1");
    // Separators and the two dot names would make the name refer to another directory or to a
    // directory itself.
    for (const char *bad : {"", ".", "..", "a/b", "a\\b", "a\nb", "a\tb"})
        EXPECT_THROW(check_file_name(bad, "--name"), UsageError) << bad;
    // Shell characters are ordinary in a path and come back unchanged; an empty path or one with a
    // line break is refused.
    EXPECT_EQ(check_path("x$(touch INJECTED)", "--out"), "x$(touch INJECTED)");
    EXPECT_THROW(check_path("", "--out"), UsageError);
    EXPECT_THROW(check_path("out\nset", "--out"), UsageError);
}

} // namespace
} // namespace kf::lab
