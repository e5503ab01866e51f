#pragma once
// Analytic frame success probabilities on a binary symmetric channel, the BPSK bit error
// probability and the Wilson score interval.
#include <cstdint>
#include <optional>

namespace kf::lab {

// What a module does to a frame, as far as the formulas need it.
struct CodeShape {
    enum class Kind { None, ReedSolomon, Triple, Unknown };
    Kind kind = Kind::Unknown;
    int rs_t = 0;            // nibble errors corrected per codeword
    int rs_data_nibbles = 0; // data nibbles per full codeword (15 - 2 t)
    bool exact() const { return kind == Kind::None || kind == Kind::Triple; }
};

// Coded length in bytes of a frame of n bytes, or nullopt when the shape is unknown.
std::optional<int> coded_length(const CodeShape &shape, int frame_bytes);

// Gaussian tail probability Q(x).
double q_function(double x);
// Hard-decision BPSK over AWGN: Q(sqrt(2 R Eb/N0)).
double awgn_bit_error(double ebn0_db, double code_rate);

double uncoded_frame_success(int frame_bytes, double p);
// Majority of three: each frame bit is wrong with probability 3p^2(1-p) + p^3.
double triple_frame_success(int frame_bytes, double p);
// A codeword of n nibbles decodes correctly when at most t of its nibbles are wrong; a nibble
// is wrong with probability 1 - (1 - p)^4.
double rs_codeword_success(int nibbles, int t, double p);
// Every codeword of the frame (2 n data nibbles cut into blocks of k) decodes correctly: a lower
// bound of the byte-exact probability, since errors that fall on parity nibbles only do no harm.
double rs_frame_success(int frame_bytes, int t, int k, double p);
std::optional<double> frame_success(const CodeShape &shape, int frame_bytes, double p);

struct Interval {
    double low;
    double high;
};
// Wilson score interval of a binomial proportion; z = 1.96 for 95 %.
Interval wilson_interval(uint64_t successes, uint64_t trials, double z = 1.959963984540054);

} // namespace kf::lab
