#include "frame/counter_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace kf {
namespace {

constexpr double POWERS_OF_TEN[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int LARGEST_EXACT_POWER = 22;

// ratio * 10^n, for n from -300 to 300, within a few units in the last place.
double scaled(double ratio, int n) {
    for (; n > LARGEST_EXACT_POWER; n -= LARGEST_EXACT_POWER)
        ratio *= POWERS_OF_TEN[LARGEST_EXACT_POWER];
    for (; n < -LARGEST_EXACT_POWER; n += LARGEST_EXACT_POWER)
        ratio /= POWERS_OF_TEN[LARGEST_EXACT_POWER];
    return n >= 0 ? ratio * POWERS_OF_TEN[n] : ratio / POWERS_OF_TEN[-n];
}

int library_ratio_text(char (&text)[COUNTER_TEXT_SIZE], double ratio) {
    return std::snprintf(text, sizeof text, "%6.1le", ratio);
}

} // namespace

int counter_text(char (&text)[COUNTER_TEXT_SIZE], int64_t value) {
    // 32 bytes hold any 64-bit number and its zero.
    char *const end = std::to_chars(text, text + COUNTER_TEXT_SIZE - 1, value).ptr;
    *end = '\0';
    return static_cast<int>(end - text);
}

int ratio_text(char (&text)[COUNTER_TEXT_SIZE], double ratio) {
    // Two significant digits d.d and the exponent, rounded as the C library rounds the exact
    // value. The scaled value below is off by far less than 1e-9, so it rounds as the exact one
    // unless it lies that close to a rounding point (d.d5): those values, and values outside
    // the scaled range, go to the C library.
    if (ratio == 0.0 && !std::signbit(ratio)) {
        constexpr char zero[] = "0.0e+00";
        for (int i = 0; i < static_cast<int>(sizeof zero); ++i)
            text[i] = zero[i];
        return static_cast<int>(sizeof zero) - 1;
    }
    if (!(ratio >= 1e-290 && ratio <= 1e290))
        return library_ratio_text(text, ratio);
    int binary_exponent = 0;
    std::frexp(ratio, &binary_exponent);
    // An estimate of the decimal exponent, then the correction to 10 <= y < 100.
    int exponent = (binary_exponent - 1) * 30103 / 100000;
    if (binary_exponent - 1 < 0)
        exponent -= 1;
    double y = scaled(ratio, 1 - exponent);
    for (; y >= 100.0; y /= 10.0)
        ++exponent;
    for (; y < 10.0; y *= 10.0)
        --exponent;
    const double whole = std::floor(y);
    const double fraction = y - whole;
    if (std::fabs(fraction - 0.5) < 1e-9)
        return library_ratio_text(text, ratio);
    int digits = static_cast<int>(whole) + (fraction > 0.5 ? 1 : 0);
    if (digits == 100) {
        digits = 10;
        ++exponent;
    }
    char *p = text;
    *p++ = static_cast<char>('0' + digits / 10);
    *p++ = '.';
    *p++ = static_cast<char>('0' + digits % 10);
    *p++ = 'e';
    *p++ = exponent < 0 ? '-' : '+';
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude >= 100)
        *p++ = static_cast<char>('0' + magnitude / 100);
    *p++ = static_cast<char>('0' + magnitude / 10 % 10);
    *p++ = static_cast<char>('0' + magnitude % 10);
    *p = '\0';
    return static_cast<int>(p - text);
}

} // namespace kf
