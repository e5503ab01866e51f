/*
 * Parses in one pass with a 64-bit accumulator, leaving sign, clamping and truncation to the end.
 */
#include "fec/depth_text.h"

namespace kf {

uint16_t depth_from_text(const char *text) {
    const char *p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    int64_t value = 0;
    constexpr int64_t limit = INT64_C(1) << 31;
    // Digits after value reaches 2^31 are consumed but ignored, so it stays below 2.2e10 and can't
    // overflow.
    for (; *p >= '0' && *p <= '9'; ++p)
        value = value < limit ? value * 10 + (*p - '0') : value;
    if (negative)
        value = -value;
    value = value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : value;
    // -1 becomes 65535.
    return static_cast<uint16_t>(static_cast<uint32_t>(static_cast<int32_t>(value)) & 0xFFFF);
}

} // namespace kf
