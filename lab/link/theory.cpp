/*
 * Gives the expected success of a frame when bits fail independently with probability p, and an
 * interval for measured proportions. Products of many probabilities are formed as sums of
 * logarithms, which keeps them accurate for small p.
 */
#include "lab/link/theory.h"

#include <cmath>

namespace kf::lab {

std::optional<int> coded_length(const CodeShape &shape, int n) {
    switch (shape.kind) {
    case CodeShape::Kind::None:
        return n;
    case CodeShape::Kind::Triple:
        return 3 * n;
    case CodeShape::Kind::ReedSolomon: {
        const int k = shape.rs_data_nibbles;
        // 2 n data nibbles fill ceil(2 n / k) codewords, and each adds 2 t parity nibbles, which
        // are t bytes. For n = 100, t = 2, k = 11 that is 19 codewords and 100 + 38 = 138 bytes.
        return n + shape.rs_t * ((2 * n + k - 1) / k);
    }
    case CodeShape::Kind::Unknown:
        break;
    }
    return std::nullopt;
}

double q_function(double x) {
    return 0.5 * std::erfc(x / std::sqrt(2.0));
}

double awgn_bit_error(double ebn0_db, double code_rate) {
    const double ebn0 = std::pow(10.0, ebn0_db / 10.0);
    return q_function(std::sqrt(2.0 * code_rate * ebn0));
}

double uncoded_frame_success(int frame_bytes, double p) {
    // This is (1 - p)^(8 n); log1p keeps a small p that 1 - p would round away. 100 bytes at p =
    // 0.001 give about 0.449.
    return std::exp(8.0 * frame_bytes * std::log1p(-p));
}

double triple_frame_success(int frame_bytes, double p) {
    const double wrong = 3 * p * p * (1 - p) + p * p * p;
    return std::exp(8.0 * frame_bytes * std::log1p(-wrong));
}

double rs_codeword_success(int nibbles, int t, double p) {
    const double good = std::exp(4.0 * std::log1p(-p)); // nibble received intact
    const double q = 1 - good;
    double sum = 0;
    double binom = 1; // C(n, j)
    for (int j = 0; j <= t && j <= nibbles; ++j) {
        sum += binom * std::pow(q, j) * std::pow(good, nibbles - j);
        // C(n, j + 1) from C(n, j), without factorials: for 15 nibbles 1, 15, 105.
        binom = binom * (nibbles - j) / (j + 1);
    }
    return sum;
}

double rs_frame_success(int frame_bytes, int t, int k, double p) {
    const int data = 2 * frame_bytes;
    const int full = data / k;
    const int last = data % k;
    // For 100 bytes, t = 2 and k = 11 there are 18 full codewords of 15 nibbles and a shortened
    // one of 2 data and 4 parity nibbles.
    double log_success = full * std::log(rs_codeword_success(k + 2 * t, t, p));
    if (last != 0)
        log_success += std::log(rs_codeword_success(last + 2 * t, t, p));
    return std::exp(log_success);
}

std::optional<double> frame_success(const CodeShape &shape, int frame_bytes, double p) {
    switch (shape.kind) {
    case CodeShape::Kind::None:
        return uncoded_frame_success(frame_bytes, p);
    case CodeShape::Kind::Triple:
        return triple_frame_success(frame_bytes, p);
    case CodeShape::Kind::ReedSolomon:
        return rs_frame_success(frame_bytes, shape.rs_t, shape.rs_data_nibbles, p);
    case CodeShape::Kind::Unknown:
        break;
    }
    return std::nullopt;
}

Interval wilson_interval(uint64_t successes, uint64_t trials, double z) {
    if (trials == 0)
        return {0, 1};
    const double n = static_cast<double>(trials);
    const double phat = static_cast<double>(successes) / n;
    const double z2 = z * z;
    const double denom = 1 + z2 / n;
    // The z2 terms keep the interval from shrinking to a point at 0 successes: 0 of 100 at z =
    // 1.96 gives 0 to about 0.037.
    const double centre = (phat + z2 / (2 * n)) / denom;
    const double half = z / denom * std::sqrt(phat * (1 - phat) / n + z2 / (4 * n * n));
    return {std::fmax(0.0, centre - half), std::fmin(1.0, centre + half)};
}

} // namespace kf::lab
