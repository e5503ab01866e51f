/*
 * Turns the texts of options into checked values, or throws UsageError with the option's name.
 * Single numbers go through read_finite or parse_whole, which demand that the whole text be one
 * number; the list and module parsers cut their text with split and hand the pieces to the
 * single-value parsers. Empty pieces survive the cutting, so a stray comma is refused and not
 * skipped. The parsers keep no state between calls.
 */
#include "lab/cli/validate.h"

#include <charconv>
#include <cmath>

namespace kf::lab {
namespace {

std::string quote(std::string_view text) {
    std::string quoted(1, '\'');
    quoted.append(text).push_back('\'');
    return quoted;
}

[[noreturn]] void refuse(std::string_view what, const std::string &wanted, std::string_view text) {
    throw UsageError(std::string(what) + ": expected " + wanted + ", got " + quote(text));
}

std::string number_text(double v) {
    char buf[32];
    // to_chars writes the shortest text that reads back as the same double, so 0.1 shows as 0.1.
    // It adds no terminating zero, hence the length taken from the returned pointer.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// The number, or nullopt when the text is not exactly one finite number.
std::optional<double> read_finite(std::string_view text) {
    double value = 0;
    const char *end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character that does not fit, so "3dB" is caught by the end
    // pointer. It also reads "inf" and "nan" successfully, which is why isfinite is needed. It
    // ignores the locale and accepts no leading blank or plus sign.
    if (text.empty() || r.ec != std::errc{} || r.ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool has_control_character(std::string_view text) {
    // The bytes are taken as unsigned, because with a signed char those from 0x80 up would be
    // negative and count as control characters, and UTF-8 names would be refused.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

// Returns at least one part: "" gives one empty part, and "a,,b" gives "a", "" and "b". The parts
// are views into the caller's text and are valid only as long as it is.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

} // namespace

double parse_finite(std::string_view text, std::string_view what) {
    const auto value = read_finite(text);
    if (!value)
        refuse(what, "a finite number", text);
    return *value;
}

double parse_in_range(std::string_view text, std::string_view what, double low, double high) {
    const auto value = read_finite(text);
    if (!value || *value < low || *value > high)
        refuse(what, "a number from " + number_text(low) + " to " + number_text(high), text);
    return *value;
}

double parse_probability(std::string_view text, std::string_view what) {
    const auto value = read_finite(text);
    if (!value || *value < 0 || *value > 1)
        refuse(what, "a probability from 0 to 1", text);
    return *value;
}

double parse_seconds(std::string_view text, std::string_view what) {
    const auto value = read_finite(text);
    if (!value || *value < 0)
        refuse(what, "a number of seconds, 0 or more", text);
    return *value;
}

uint64_t parse_whole(std::string_view text, std::string_view what, uint64_t low, uint64_t high,
                     WholeForm form) {
    const std::string wanted =
        high == std::numeric_limits<uint64_t>::max()
            ? "a whole number of at least " + std::to_string(low)
            : "a whole number from " + std::to_string(low) + " to " + std::to_string(high);
    uint64_t value = 0;
    const char *end = text.data() + text.size();
    // Plain digits are read as an integer first, so large values such as seeds keep every digit,
    // which a double could not hold above 2^53.
    const auto r = std::from_chars(text.data(), end, value);
    // The sign is refused up front since the second reading below would otherwise take "-0" as a
    // whole zero.
    if (text.empty() || text.front() == '-' || text.front() == '+')
        refuse(what, wanted, text);
    if (r.ptr != end || r.ec != std::errc{}) {
        // Too many digits for 64 bits is final, whatever the form. Other leftovers get a second
        // reading only for counts.
        if (r.ec == std::errc::result_out_of_range || form == WholeForm::Digits)
            refuse(what, wanted, text);
        // Another notation with a whole value: 1e6, 2.5e3.
        const auto real = read_finite(text);
        // The largest uint64_t has no exact double and would round up to 2^64, so the bound is
        // 2^64 itself, excluded; this keeps the cast below in range. For "2.5e3" the integer
        // reading stopped at the dot with 2, and this one gives 2500; "2.5" fails the floor test.
        constexpr double LIMIT = 18446744073709551616.0; // 2^64
        if (!real || *real < 0 || *real >= LIMIT || *real != std::floor(*real))
            refuse(what, wanted, text);
        value = static_cast<uint64_t>(*real);
    }
    if (value < low || value > high)
        refuse(what, wanted, text);
    return value;
}

std::vector<uint64_t> parse_whole_list(std::string_view text, std::string_view what, uint64_t low,
                                       uint64_t high, WholeForm form) {
    std::vector<uint64_t> values;
    // An empty text still yields one empty item, which parse_whole refuses, so the list returned
    // is never empty.
    for (const auto item : split(text, ','))
        values.push_back(parse_whole(item, what, low, high, form));
    return values;
}

uint64_t parse_count(std::string_view text, std::string_view what, uint64_t low, uint64_t high) {
    return parse_whole(text, what, low, high, WholeForm::Count);
}

int parse_depth(std::string_view text, std::string_view what) {
    return static_cast<int>(parse_whole(text, what, 0, DEPTH_MAX, WholeForm::Digits));
}

std::string depth_note(int depth) {
    if (depth == 1)
        return "depth 1 leaves the nibbles in order: no interleaving";
    // These depths are legal, so the caller gets a remark and not an exception; an empty result
    // means there is nothing to remark on.
    if (depth == 0 || depth > 64)
        return "depth " + std::to_string(depth) +
               " means no interleaving (depths 2 to 64 interleave)";
    return "";
}

void require_depth_field(const std::string &module, bool has_depth, std::optional<int> depth) {
    // A depth of 0 counts as given and is refused too; only an absent depth passes for a module
    // without the field.
    if (depth && !has_depth)
        throw UsageError("'" + module + "' has no depth field: it takes no depth (" +
                         std::to_string(*depth) + " given)");
}

ModuleSpec parse_module_spec(std::string_view text, std::string_view what) {
    ModuleSpec spec;
    spec.text = std::string(text);
    std::string_view chain = text;
    // The last '@' is taken as the start of the depth. "a@4@8" therefore reads depth 8 and leaves
    // "a@4", which the search for another '@' below refuses.
    const auto at = text.rfind('@');
    if (at != std::string_view::npos) {
        const std::string_view digits = text.substr(at + 1);
        // Tested before parse_depth so that a text such as "a@x" gets a message showing the
        // NAME@DEPTH form; parse_depth then has only the range left to refuse.
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
            throw UsageError(std::string(what) + ": " + quote(text) +
                             ": the depth after '@' is a whole number from 0 to " +
                             std::to_string(DEPTH_MAX) + " (NAME@DEPTH)");
        spec.depth = parse_depth(digits, std::string(what) + " " + quote(text));
        chain = text.substr(0, at);
    }
    if (chain.find('@') != std::string_view::npos)
        throw UsageError(std::string(what) + ": " + quote(text) + " has more than one '@'");
    // The depth is already cut off here, so in "a+b@8" it belongs to the whole chain and not to
    // "b". `spec.text` keeps the entry as typed, while `spec.chain` holds "a+b".
    const auto parts = split(chain, '+');
    if (parts.size() > 2)
        throw UsageError(std::string(what) + ": " + quote(text) +
                         ": a chain is MODULE or MODULE+METER");
    for (const auto part : parts)
        if (part.empty())
            throw UsageError(std::string(what) + ": " + quote(text) + " names no module" +
                             (parts.size() > 1 ? " on one side of '+'" : ""));
    if (has_control_character(chain))
        throw UsageError(std::string(what) + ": a module name holds a control character");
    spec.chain = std::string(chain);
    return spec;
}

std::vector<ModuleSpec> parse_module_list(std::string_view text, std::string_view what) {
    if (text.empty())
        throw UsageError(std::string(what) + ": no modules given");
    std::vector<ModuleSpec> specs;
    for (const auto item : split(text, ',')) {
        if (item.empty())
            throw UsageError(std::string(what) + ": an empty entry in " + quote(text));
        specs.push_back(parse_module_spec(item, what));
    }
    return specs;
}

std::vector<double> parse_value_list(std::string_view text, std::string_view what, bool log,
                                     const ValueCheck &check) {
    std::vector<double> values;
    const auto dots = text.find("..");
    if (dots != std::string_view::npos) {
        // The search starts at the dots, so a colon before them does not count as the separator of
        // the count.
        const auto colon = text.find(':', dots);
        if (colon == std::string_view::npos)
            throw UsageError(std::string(what) + ": expected lo..hi:count, got " + quote(text));
        // Only the two ends go through `check`; the values between are computed from them. A check
        // used with ranges should therefore accept whatever lies between two accepted values.
        const double lo = check(text.substr(0, dots), what);
        const double hi = check(text.substr(dots + 2, colon - dots - 2), what);
        const uint64_t n =
            parse_count(text.substr(colon + 1), std::string(what) + " count", 1, VALUES_MAX);
        // The logarithmic step divides by `lo` and raises the ratio to a power, which needs both
        // ends above zero.
        if (log && (lo <= 0 || hi <= 0))
            throw UsageError(std::string(what) + ": a logarithmic range needs positive ends, got " +
                             quote(text));
        for (uint64_t i = 0; i < n; ++i) {
            // A single value has no step, and n - 1 would be a division by zero; the range then
            // gives just `lo`.
            const double f = n == 1 ? 0 : static_cast<double>(i) / static_cast<double>(n - 1);
            // The ends are copied and not computed, so rounding cannot shift them. 0..10:5 gives
            // 0, 2.5, 5, 7.5, 10; a logarithmic 0.1..0.001:3 has 0.1 * 0.01^0.5 = 0.01 in the
            // middle. As this shows, a range may also run downwards.
            values.push_back(i == 0       ? lo
                             : i == n - 1 ? hi
                             : log        ? lo * std::pow(hi / lo, f)
                                          : lo + (hi - lo) * f);
        }
        return values;
    }
    if (text.empty())
        throw UsageError(std::string(what) + ": no values given");
    for (const auto item : split(text, ',')) {
        if (item.empty())
            throw UsageError(std::string(what) + ": an empty entry in " + quote(text));
        values.push_back(check(item, what));
    }
    if (values.size() > VALUES_MAX)
        throw UsageError(std::string(what) + ": more than " + std::to_string(VALUES_MAX) +
                         " values");
    return values;
}

std::string check_file_name(std::string_view text, std::string_view what) {
    // Both kinds of slash are refused on every platform, and "." and ".." because they name
    // directories.
    if (text.empty() || text == "." || text == ".." ||
        text.find_first_of("/\\") != std::string_view::npos || has_control_character(text))
        throw UsageError(std::string(what) +
                         ": expected a file name without a directory or control characters, "
                         "got " +
                         quote(text));
    return std::string(text);
}

std::string check_path(std::string_view text, std::string_view what) {
    // Only the text is judged here; whether the path exists is not looked at.
    if (text.empty())
        throw UsageError(std::string(what) + ": expected a path, got nothing");
    if (has_control_character(text))
        throw UsageError(std::string(what) + ": expected a path without control characters");
    return std::string(text);
}

} // namespace kf::lab
