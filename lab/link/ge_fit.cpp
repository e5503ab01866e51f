/*
 * Fits a two-state burst error channel to a sequence of bit errors and measures how far the fit
 * can be relied on. fit_gilbert_elliott takes a starting Model from grouped errors, then
 * alternates a forward pass that yields expected counts with new parameters computed from them.
 * The passes jump from error to error, taking the error-free stretch between as a product of
 * precomputed matrix powers. fit_intervals and choose_model read the finished fit, while
 * likelihood_intervals reruns the forward recursion around it. BurstGrouper serves both the
 * starting estimate and the histograms; it needs errors in ascending order and a finish() to close
 * the last group.
 */
#include "lab/link/ge_fit.h"

#include "host_system.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <vector>

namespace kf::lab {
namespace {

constexpr double FLOOR = 1e-12; // keeps probabilities off 0 and 1

// Staying strictly inside 0 and 1 keeps the logarithms and log-odds finite and the sums of the
// step matrices above zero.
double clamp_probability(double p) {
    return std::clamp(p, FLOOR, 1 - FLOOR);
}

// Index 0 is good and 1 is bad throughout. The iterations do not keep p[0] below p[1];
// fit_gilbert_elliott swaps the states at the end if they crossed.
struct Model {
    double p[2];     // error probability in the good, the bad state
    double leave[2]; // probability per bit of leaving the good, the bad state
};

// Groups of errors closer than `guard` bits, fed the errors in order; visit(span, errors inside)
// for each group once it is closed.
class BurstGrouper {
public:
    // guard must not be negative: the cast would turn -1 into the largest uint64_t and all errors
    // would join one group.
    explicit BurstGrouper(int guard) : guard_(static_cast<uint64_t>(guard)) {}
    template <typename Visit> void add(uint64_t i, Visit visit) {
        // Joining means fewer than guard error-free bits in between: with guard 32, errors at 0
        // and 32 share a group, errors at 0 and 33 do not.
        if (open_ && i - last_ <= guard_) {
            last_ = i;
            ++inside_;
            return;
        }
        // A group is known to be complete only when an error beyond the guard arrives, so the
        // visit reports the previous group, not the one i opens.
        if (open_)
            visit(last_ - first_ + 1, inside_);
        open_ = true;
        first_ = last_ = i;
        inside_ = 1;
    }
    template <typename Visit> void finish(Visit visit) {
        if (open_)
            visit(last_ - first_ + 1, inside_);
        open_ = false;
    }

private:
    uint64_t guard_;
    bool open_ = false;
    uint64_t first_ = 0, last_ = 0, inside_ = 0;
};

// Reads the starting values off the bursts. In 1000 bits with errors at 100, 102 and 105 and guard
// 32, there is one burst of span 6 holding 3 errors: p[1] = 3/6, leave[1] = 1/6, leave[0] = 1/994,
// and p[0] falls to FLOOR because no error lies outside. The sequence must not be empty, since n
// divides.
Model initial_model(const ErrorBits &errors, int guard) {
    uint64_t count = 0, span = 0, inside = 0;
    const auto visit = [&](uint64_t burst_span, uint64_t burst_errors) {
        // A lone error counts as good-state noise unless the bursts are all lone.
        if (burst_errors < 2)
            return;
        ++count;
        span += burst_span;
        inside += burst_errors;
    };
    BurstGrouper grouper(guard);
    errors.for_each_error([&](uint64_t i) {
        grouper.add(i, visit);
        return true;
    });
    grouper.finish(visit);
    const double n = static_cast<double>(errors.size());
    const uint64_t total = errors.count();
    Model m;
    // Without a burst of two or more errors there is nothing to measure, so both states are spread
    // around the overall rate: 0.01 gives 0.005 and 0.2, and from 0.025 upwards the bad state
    // stays at 0.5.
    if (count == 0) {
        const double p = std::max(static_cast<double>(total) / n, FLOOR);
        m.p[0] = p / 2;
        m.p[1] = std::min(0.5, 20 * p);
        m.leave[0] = 1e-3;
        m.leave[1] = 0.1;
        return m;
    }
    // Bursts may cover the whole sequence; at least one good bit is assumed so that the divisions
    // below hold.
    const double good = std::max(n - static_cast<double>(span), 1.0);
    m.p[1] = clamp_probability(static_cast<double>(inside) / span);
    m.p[0] = clamp_probability(static_cast<double>(total - inside) / good);
    m.leave[1] = clamp_probability(static_cast<double>(count) / span);
    m.leave[0] = clamp_probability(static_cast<double>(count) / good);
    // With equal error probabilities the errors would say nothing about the state, and the
    // iterations would keep the two equal.
    if (m.p[0] >= m.p[1])
        m.p[0] = m.p[1] / 10;
    return m;
}

// from leaves out the last bit because no transition follows it, which makes leaving / from the
// estimate of a leaving probability.
struct Expectations {
    double log_likelihood = 0;
    double state[2] = {0, 0};        // expected bits in each state
    double state_errors[2] = {0, 0}; // expected errors in each state
    double from[2] = {0, 0};         // expected bits in each state before the last bit
    double leaving[2] = {0, 0};      // expected transitions out of each state
};

// The E step as one forward pass. Beside the forward probabilities f (a row vector over the two
// states) it carries, for every statistic, u[s] = the sum of the statistic along the paths that
// end in state s, weighted as f is; a bit then maps (f, u) -> (f M, f S + u M), linear, where
// M[i][j] = a[i][j] * emit[x][j] and S holds the part of M whose transition the statistic
// counts. The expected statistic is (u[0] + u[1]) / (f[0] + f[1]) at the end. A stretch of L
// error-free bits is the L-th power of one error-free bit, composed from the powers 2^k.
using Mat = std::array<double, 4>; // 2 x 2, row-major

// The order matters: with row vectors, a is the step taken first and b the one after it.
Mat mul(const Mat &a, const Mat &b) {
    return {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3], a[2] * b[0] + a[3] * b[2],
            a[2] * b[1] + a[3] * b[3]};
}

std::array<double, 2> row_times(const std::array<double, 2> &v, const Mat &m) {
    return {v[0] * m[0] + v[1] * m[2], v[0] * m[1] + v[1] * m[3]};
}

// Bits in the good, the bad state; errors in the good, the bad state; changes good -> bad,
// bad -> good.
enum Statistic { GOOD_BITS, BAD_BITS, GOOD_ERRORS, BAD_ERRORS, TO_BAD, TO_GOOD, STATISTICS };

// m and all of s share the one log_scale, so whatever rescales m must rescale s by the same
// factor.
struct Step {
    Mat m{};
    std::array<Mat, STATISTICS> s{};
    double log_scale = 0; // the step is exp(log_scale) times (m, s)
};

// The transition comes before the emission: row i is the state before the bit, column j the state
// that emits it.
Step one_bit(const double a[2][2], const double emit[2], bool error) {
    Step step;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            step.m[2 * i + j] = a[i][j] * emit[j];
    const Mat &m = step.m;
    // Column 0 of m holds the paths whose bit lies in the good state, column 1 those in the bad
    // state. For an error-free bit the two error statistics keep their zero matrices.
    step.s[GOOD_BITS] = {m[0], 0, m[2], 0};
    step.s[BAD_BITS] = {0, m[1], 0, m[3]};
    if (error) {
        step.s[GOOD_ERRORS] = step.s[GOOD_BITS];
        step.s[BAD_ERRORS] = step.s[BAD_BITS];
    }
    // Off-diagonal entries are the changes of state: row 0, column 1 is good to bad.
    step.s[TO_BAD] = {0, m[1], 0, 0};
    step.s[TO_GOOD] = {0, 0, m[2], 0};
    return step;
}

// `first` followed by `second`, rescaled.
Step then(const Step &first, const Step &second) {
    Step step;
    step.m = mul(first.m, second.m);
    // A statistic gathered over both parts is either collected in the second after plain passage
    // through the first, or collected in the first and carried through the second, hence the sum
    // of two products.
    for (int k = 0; k < STATISTICS; ++k) {
        const Mat x = mul(first.m, second.s[k]), y = mul(first.s[k], second.m);
        for (int i = 0; i < 4; ++i)
            step.s[k][i] = x[i] + y[i];
    }
    // Repeated squaring would soon underflow without this. Dividing by the sum keeps the entries
    // near 1, and the logarithm of what was taken out goes to log_scale.
    const double c = step.m[0] + step.m[1] + step.m[2] + step.m[3];
    const double inv = 1 / c;
    for (double &v : step.m)
        v *= inv;
    for (auto &s : step.s)
        for (double &v : s)
            v *= inv;
    step.log_scale = first.log_scale + second.log_scale + std::log(c);
    return step;
}

struct Forward {
    std::array<double, 2> f{};
    std::array<std::array<double, 2>, STATISTICS> u{};
    double log_scale = 0; // of f and u

    // f and u are divided by the same sum, so the expected values keep their ratio to f. The
    // logarithms of these sums add up to the log-likelihood.
    void normalise() {
        const double c = f[0] + f[1], inv = 1 / c;
        f[0] *= inv;
        f[1] *= inv;
        for (auto &v : u) {
            v[0] *= inv;
            v[1] *= inv;
        }
        log_scale += std::log(c);
    }
    void apply(const Step &step) {
        // u goes first because it needs f from before the step; updating f earlier would count the
        // transition from the wrong state.
        for (int k = 0; k < STATISTICS; ++k) {
            const auto x = row_times(f, step.s[k]), y = row_times(u[k], step.m);
            u[k] = {x[0] + y[0], x[1] + y[1]};
        }
        f = row_times(f, step.m);
        log_scale += step.log_scale;
        normalise();
    }
    // Holds only after normalise(), when f sums to 1 and the division by that sum can be left out.
    double expected(Statistic k) const { return u[k][0] + u[k][1]; }
};

// Expected counts under the model; `interrupted` set when an interrupt cut the pass short.
Expectations expectations(const ErrorBits &x, const Model &m, bool &interrupted) {
    const uint64_t n = x.size();
    const double a[2][2] = {{1 - m.leave[0], m.leave[0]}, {m.leave[1], 1 - m.leave[1]}};
    const double emit[2][2] = {{1 - m.p[0], 1 - m.p[1]}, {m.p[0], m.p[1]}}; // [x][state]
    // clean[k]: 2^k error-free bits.
    std::vector<Step> clean{one_bit(a, emit[0], false)};
    // A stretch is at most n - 1 bits long, so bit_width(n) powers suffice: n = 1000 gives 10
    // steps, for 1 up to 512 bits.
    while (clean.size() < static_cast<size_t>(std::bit_width(n)))
        clean.push_back(then(clean.back(), clean.back()));
    const Step error = one_bit(a, emit[1], true);

    Forward fw;
    // The long-run share of bad bits, used as the state distribution of the first bit: leaving
    // probabilities 0.001 and 0.1 give about 0.0099.
    const double bad_share = m.leave[0] / (m.leave[0] + m.leave[1]);
    const bool x0 = x[0];
    fw.f = {(1 - bad_share) * emit[x0][0], bad_share * emit[x0][1]};
    // The first bit has no transition before it, so its statistics are entered by hand and TO_BAD
    // and TO_GOOD start at zero.
    fw.u[GOOD_BITS][0] = fw.f[0];
    fw.u[BAD_BITS][1] = fw.f[1];
    if (x0) {
        fw.u[GOOD_ERRORS][0] = fw.f[0];
        fw.u[BAD_ERRORS][1] = fw.f[1];
    }
    fw.normalise();
    // Takes the binary digits of the length: 13 bits are clean[0], clean[2] and clean[3]. Their
    // order is free because powers of one matrix commute.
    const auto clean_bits = [&](uint64_t length) {
        for (size_t k = 0; length != 0; ++k, length >>= 1)
            if (length & 1)
                fw.apply(clean[k]);
    };
    uint64_t next = 1, visited = 0; // the first bit not yet taken in
    const bool complete = x.for_each_error([&](uint64_t i) {
        // Bit 0 went into the starting vector, and next already stands at 1; going on would make i
        // - next wrap around.
        if (i == 0)
            return true;
        clean_bits(i - next);
        fw.apply(error);
        next = i + 1;
        // Interrupts are looked up once in 65536 errors to keep the loop cheap.
        return (++visited & 0xFFFF) != 0 || !platform::interrupt_requested();
    });
    Expectations e;
    // The counts returned here are all zero and must not be used; the caller checks interrupted
    // and keeps its previous ones.
    if (!complete) {
        interrupted = true;
        return e;
    }
    // The error-free tail after the last error, or all bits but the first when there are no
    // errors.
    clean_bits(n - next);
    e.log_likelihood = fw.log_scale;
    // f sums to 1: the expected counts are the sums of u, the last bit's state f.
    e.state[0] = fw.expected(GOOD_BITS);
    e.state[1] = fw.expected(BAD_BITS);
    e.state_errors[0] = fw.expected(GOOD_ERRORS);
    e.state_errors[1] = fw.expected(BAD_ERRORS);
    e.leaving[0] = fw.expected(TO_BAD);
    e.leaving[1] = fw.expected(TO_GOOD);
    // Rounding can push the difference just below zero when a state is hardly visited before the
    // last bit.
    e.from[0] = std::max(e.state[0] - fw.f[0], 0.0);
    e.from[1] = std::max(e.state[1] - fw.f[1], 0.0);
    return e;
}

// length must be at least 1, as 0 would wrap to a huge index. 1 falls in bin 0, 2 and 3 in bin 1,
// 4 to 7 in bin 2.
size_t octave(uint64_t length) {
    return static_cast<size_t>(std::bit_width(length) - 1);
}

void count(std::vector<double> &bins, uint64_t length, double weight) {
    const size_t k = octave(std::max<uint64_t>(length, 1));
    if (bins.size() <= k)
        bins.resize(k + 1, 0);
    bins[k] += weight;
}

// The histograms of errors fed in order.
class HistogramBuilder {
public:
    // Keeps a reference to h, which must outlive the builder; several builders may add to the same
    // histograms in turn.
    HistogramBuilder(int guard, double weight, RunHistograms &h)
        : bursts_(guard), weight_(weight), h_(h) {}
    void add(uint64_t i) {
        // Neighbouring errors have no gap between them; errors at 5 and 9 give a gap of 3, in bin
        // 1. The stretches before the first and after the last error are not counted.
        if (seen_ && i - last_ > 1)
            count(h_.gaps, i - last_ - 1, weight_);
        seen_ = true;
        last_ = i;
        bursts_.add(i, [&](uint64_t span, uint64_t) { count(h_.bursts, span, weight_); });
    }
    void finish() {
        bursts_.finish([&](uint64_t span, uint64_t) { count(h_.bursts, span, weight_); });
    }

private:
    BurstGrouper bursts_;
    double weight_;
    RunHistograms &h_;
    bool seen_ = false;
    uint64_t last_ = 0;
};

// Trials may be fractional, being expected counts. Even without events the upper end stays above
// 0: 0 of 100 gives about 0 to 0.037. Without trials the whole range is returned.
Interval rate_interval(double events, double trials) {
    if (trials <= 0)
        return {0, 1};
    // Wilson interval of the expected counts.
    const double z = 1.959963984540054, n = trials, ph = std::clamp(events / n, 0.0, 1.0);
    const double d = 1 + z * z / n, c = (ph + z * z / (2 * n)) / d;
    const double h = z / d * std::sqrt(ph * (1 - ph) / n + z * z / (4 * n * n));
    return {std::max(0.0, c - h), std::min(1.0, c + h)};
}

} // namespace

GilbertElliottFit fit_gilbert_elliott(const ErrorBits &errors, int guard, int max_iterations,
                                      double tolerance) {
    GilbertElliottFit fit;
    fit.params.kind = ChannelKind::GilbertElliott;
    if (errors.size() < 2)
        return fit;
    Model m = initial_model(errors, guard);
    // Minus infinity keeps the first pass from looking converged, so at least one update follows
    // it.
    double previous = -INFINITY;
    const double n = static_cast<double>(errors.size());
    Expectations e;
    for (fit.iterations = 0; fit.iterations < max_iterations; ++fit.iterations) {
        bool interrupted = platform::interrupt_requested();
        // After an interrupt next is only a filler, and e still holds the last complete pass.
        const Expectations next = interrupted ? e : expectations(errors, m, interrupted);
        if (interrupted) {
            fit.interrupted = true;
            break;
        }
        e = next;
        // The test precedes the update, so on convergence the returned parameters are the ones
        // whose likelihood was just measured. With a tolerance of 1e-10 and a million bits, a gain
        // below 1e-4 stops the loop.
        if (e.log_likelihood - previous < tolerance * n) {
            fit.converged = true;
            break;
        }
        previous = e.log_likelihood;
        for (int s = 0; s < 2; ++s) {
            // Each new probability is expected events over expected opportunities. FLOOR in the
            // divisor avoids 0 / 0 for a state that is practically never visited.
            m.p[s] = clamp_probability(e.state_errors[s] / std::max(e.state[s], FLOOR));
            m.leave[s] = clamp_probability(e.leaving[s] / std::max(e.from[s], FLOOR));
        }
    }
    // The likelihood is the same with the states exchanged, so they can come out reversed. The
    // fields of e not swapped here are not read below.
    if (m.p[0] > m.p[1]) { // the names follow the error probabilities
        std::swap(m.p[0], m.p[1]);
        std::swap(m.leave[0], m.leave[1]);
        std::swap(e.state[0], e.state[1]);
        std::swap(e.leaving[0], e.leaving[1]);
    }
    fit.params.p_good = m.p[0];
    fit.params.p_bad = m.p[1];
    fit.params.good_to_bad = m.leave[0];
    fit.params.bad_to_good = m.leave[1];
    fit.log_likelihood = e.log_likelihood;
    fit.bad_entries = e.leaving[0];
    fit.good_bits = e.state[0];
    fit.bad_bits = e.state[1];
    return fit;
}

FitIntervals fit_intervals(const GilbertElliottFit &fit) {
    const auto &p = fit.params;
    FitIntervals out;
    out.p_good = rate_interval(p.p_good * fit.good_bits, fit.good_bits);
    out.p_bad = rate_interval(p.p_bad * fit.bad_bits, fit.bad_bits);
    // Mean lengths are the reciprocals of the leaving probabilities.
    const Interval leave_bad = rate_interval(fit.bad_entries, fit.bad_bits);
    // bad_entries serves both directions, since entries to the bad state and exits from it differ
    // by at most one in a two-state sequence.
    const Interval leave_good = rate_interval(fit.bad_entries, fit.good_bits);
    // The ends change places: a leaving probability between 0.05 and 0.2 means a length between 5
    // and 20. A lower end of 0 leaves the length unbounded.
    auto reciprocal = [](Interval i) {
        return Interval{i.high > 0 ? 1 / i.high : 0, i.low > 0 ? 1 / i.low : INFINITY};
    };
    out.burst = reciprocal(leave_bad);
    out.gap = reciprocal(leave_good);
    return out;
}

namespace {

// The log-likelihood by the forward recursion alone, a stretch without errors one step as in
// expectations(); NaN when an interrupt cut the pass short.
double forward_log_likelihood(const ErrorBits &x, const Model &m) {
    // Carries no statistics, which makes it cheaper than expectations() for likelihood_intervals,
    // where it runs many times.
    const uint64_t n = x.size();
    const double a[2][2] = {{1 - m.leave[0], m.leave[0]}, {m.leave[1], 1 - m.leave[1]}};
    const double emit[2][2] = {{1 - m.p[0], 1 - m.p[1]}, {m.p[0], m.p[1]}}; // [x][state]
    // clean[k]: 2^k error-free bits, rescaled, with the log of the scale taken out.
    const auto bit = [&](bool error) {
        Mat step;
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                step[2 * i + j] = a[i][j] * emit[error][j];
        return step;
    };
    std::vector<std::pair<Mat, double>> clean{{bit(false), 0.0}};
    while (clean.size() < static_cast<size_t>(std::bit_width(n))) {
        Mat sq = mul(clean.back().first, clean.back().first);
        const double c = sq[0] + sq[1] + sq[2] + sq[3];
        for (double &v : sq)
            v /= c;
        // Squaring the matrix doubles the logarithm already taken out, and the new sum adds its
        // own.
        clean.emplace_back(sq, 2 * clean.back().second + std::log(c));
    }
    const Mat error = bit(true);
    const double bad_share = m.leave[0] / (m.leave[0] + m.leave[1]);
    const bool x0 = x[0];
    std::array<double, 2> f = {(1 - bad_share) * emit[x0][0], bad_share * emit[x0][1]};
    double ll = 0;
    const auto apply = [&](const Mat &step, double log_scale) {
        f = row_times(f, step);
        const double c = f[0] + f[1];
        f[0] /= c;
        f[1] /= c;
        ll += log_scale + std::log(c);
    };
    const auto clean_bits = [&](uint64_t length) {
        for (size_t k = 0; length != 0; ++k, length >>= 1)
            if (length & 1)
                apply(clean[k].first, clean[k].second);
    };
    uint64_t next = 1, visited = 0;
    const bool complete = x.for_each_error([&](uint64_t i) {
        if (i == 0)
            return true;
        clean_bits(i - next);
        apply(error, 0);
        next = i + 1;
        return (++visited & 0xFFFF) != 0 || !platform::interrupt_requested();
    });
    if (!complete)
        return NAN;
    clean_bits(n - next);
    // After an apply f sums to 1 and this adds practically nothing; it supplies the whole value
    // when the sequence is a single bit and no step ran.
    return ll + std::log(f[0] + f[1]);
}

// p must lie strictly between 0 and 1, which is why the callers' values are clamped first.
double logit(double p) {
    return std::log(p / (1 - p));
}

double logistic(double v) {
    return 1 / (1 + std::exp(-v));
}

// Inverts a symmetric 4 x 4 matrix by Gauss-Jordan; false when it is singular.
bool invert(double m[4][4], double inv[4][4]) {
    // The matrix sits in the left half and the identity in the right; the row operations that turn
    // the left into the identity leave the inverse on the right.
    double w[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 8; ++j)
            w[i][j] = j < 4 ? m[i][j] : (j - 4 == i ? 1 : 0);
    for (int c = 0; c < 4; ++c) {
        // Taking the largest entry of the column as pivot limits rounding errors and avoids
        // dividing by a zero that a row exchange can remove.
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::abs(w[r][c]) > std::abs(w[pivot][c]))
                pivot = r;
        if (std::abs(w[pivot][c]) < 1e-300)
            return false;
        for (int j = 0; j < 8; ++j)
            std::swap(w[c][j], w[pivot][j]);
        const double d = w[c][c];
        for (int j = 0; j < 8; ++j)
            w[c][j] /= d;
        for (int r = 0; r < 4; ++r)
            if (r != c) {
                // Copied first because the loop overwrites w[r][c] when j reaches c.
                const double f = w[r][c];
                for (int j = 0; j < 8; ++j)
                    w[r][j] -= f * w[c][j];
            }
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            inv[i][j] = w[i][j + 4];
    return true;
}

} // namespace

// Takes second differences of the log-likelihood around the fit, 33 forward passes in all: the
// centre, 8 for the diagonal and 24 for the six pairs.
bool likelihood_intervals(const ErrorBits &errors, const GilbertElliottFit &fit,
                          FitIntervals &intervals) {
    if (errors.size() < 2)
        return false;
    const ChannelParams &p = fit.params;
    const double theta[4] = {logit(clamp_probability(p.p_good)), logit(clamp_probability(p.p_bad)),
                             logit(clamp_probability(p.good_to_bad)),
                             logit(clamp_probability(p.bad_to_good))};
    auto ll = [&](const double *v) {
        Model m;
        m.p[0] = logistic(v[0]);
        m.p[1] = logistic(v[1]);
        m.leave[0] = logistic(v[2]);
        m.leave[1] = logistic(v[3]);
        return forward_log_likelihood(errors, m);
    };
    constexpr double H = 0.05; // step on the log-odds scale
    double v[4];
    auto at = [&](int i, double di, int j, double dj) {
        std::copy(theta, theta + 4, v);
        v[i] += di;
        v[j] += dj;
        return ll(v);
    };
    const double centre = ll(theta);
    if (!std::isfinite(centre))
        return false;
    double hessian[4][4];
    for (int i = 0; i < 4; ++i) {
        // Steps of 2H on either side, hence the divisor (2H)^2. For -x^2 around 0 this is (-0.01 -
        // 0.01) / 0.01 = -2, the exact second derivative.
        hessian[i][i] = (at(i, 2 * H, i, 0) - 2 * centre + at(i, -2 * H, i, 0)) / (4 * H * H);
        for (int j = i + 1; j < 4; ++j) {
            hessian[i][j] = hessian[j][i] =
                (at(i, H, j, H) - at(i, H, j, -H) - at(i, -H, j, H) + at(i, -H, j, -H)) /
                (4 * H * H);
        }
    }
    double information[4][4], covariance[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            information[i][j] = -hessian[i][j];
    if (!invert(information, covariance))
        return false;
    double se[4];
    for (int i = 0; i < 4; ++i) {
        // Written as a negation so that NaN, which an interrupted pass leaves in the matrix, fails
        // as well.
        if (!(covariance[i][i] > 0))
            return false;
        se[i] = std::sqrt(covariance[i][i]);
    }
    const double z = 1.959963984540054;
    // The range is symmetric on the log-odds scale; mapped back it stays within 0 and 1 and is
    // generally lopsided.
    auto range = [&](int i) {
        return Interval{logistic(theta[i] - z * se[i]), logistic(theta[i] + z * se[i])};
    };
    // Written only after all checks have passed, so a false return leaves the caller's intervals
    // alone.
    intervals.p_good = range(0);
    intervals.p_bad = range(1);
    const Interval gb = range(2), bg = range(3);
    intervals.gap = {1 / gb.high, 1 / gb.low};
    intervals.burst = {1 / bg.high, 1 / bg.low};
    return true;
}

ModelChoice choose_model(uint64_t bits, uint64_t errors, const GilbertElliottFit &fit) {
    ModelChoice c;
    if (bits == 0)
        return c;
    const double n = static_cast<double>(bits), k = static_cast<double>(errors);
    c.p = k / n;
    // A term with a zero count is left out, since 0 * log(0) would be NaN. log1p keeps precision
    // when p is tiny.
    const double log_one =
        (k > 0 ? k * std::log(c.p) : 0) + (n - k > 0 ? (n - k) * std::log1p(-c.p) : 0);
    c.bic_one = -2 * log_one + std::log(n);
    // Four parameters against one: at a million bits the two-state log-likelihood must be higher
    // by more than 1.5 * 13.8, about 20.7.
    c.bic_two = -2 * fit.log_likelihood + 4 * std::log(n);
    // A fit that completed no iteration may still have log-likelihood 0, which would win by
    // mistake, so it is excluded.
    c.two_states = errors > 0 && fit.iterations > 0 && c.bic_two < c.bic_one;
    return c;
}

ErrorRate error_rate(const ErrorBits &errors, uint64_t frame_bits) {
    ErrorRate r;
    if (errors.empty() || frame_bits == 0)
        return r;
    // Bits after the last whole frame are left out of both the error sum and the bit count.
    const uint64_t frames = errors.size() / frame_bits;
    double sum = 0, sum2 = 0;
    for (uint64_t f = 0; f < frames; ++f) {
        const double k = static_cast<double>(errors.count(f * frame_bits, (f + 1) * frame_bits));
        sum += k;
        sum2 += k * k;
    }
    const double bits = static_cast<double>(frames * frame_bits);
    r.p = sum / bits;
    const Interval wilson = rate_interval(sum, bits);
    if (frames < 2) {
        r.interval = wilson;
        return r;
    }
    const double mean = sum / frames;
    const double variance = (sum2 - frames * mean * mean) / (frames - 1);
    // The standard error of the mean count per frame, brought to bits. Four frames of 100 bits
    // with 0, 0, 8 and 0 errors have mean 2 and variance 16, so half is 1.96 * 2 / 100, about
    // 0.039.
    const double half = 1.959963984540054 * std::sqrt(variance / frames) / frame_bits;
    // Never narrower than the interval of independent bits.
    r.interval = {std::max(0.0, std::min(wilson.low, r.p - half)),
                  std::min(1.0, std::max(wilson.high, r.p + half))};
    return r;
}

RunHistograms run_histograms(const ErrorBits &errors, int guard) {
    RunHistograms h;
    HistogramBuilder builder(guard, 1.0, h);
    errors.for_each_error([&](uint64_t i) {
        builder.add(i);
        return true;
    });
    builder.finish();
    return h;
}

RunHistograms model_histograms(const ChannelParams &params, uint64_t bits, int guard, int repeats,
                               uint64_t seed) {
    // A multiple of 8, so each piece starts on a byte boundary and its bit positions simply add to
    // done.
    constexpr uint64_t PIECE = uint64_t{1} << 23; // bits drawn at a time
    RunHistograms h;
    std::vector<uint8_t> piece(PIECE / 8);
    for (int r = 0; r < repeats; ++r) {
        auto channel = make_channel(params, 1.0, seed + static_cast<uint64_t>(r));
        // A fresh builder per repeat keeps gaps and bursts from running across two sequences, and
        // the weight turns the sum over repeats into a mean.
        HistogramBuilder builder(guard, 1.0 / repeats, h);
        for (uint64_t done = 0; done < bits; done += PIECE) {
            if (platform::interrupt_requested())
                return {};
            const uint64_t take = std::min(PIECE, bits - done);
            const size_t bytes = static_cast<size_t>((take + 7) / 8);
            // Cleared before each draw, as the bits set after corrupt_bits are read as the errors.
            std::fill(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(bytes), 0);
            channel->corrupt_bits(piece.data(), take);
            for (size_t byte = 0; byte < bytes; ++byte)
                for (unsigned b = piece[byte]; b != 0; b &= b - 1)
                    builder.add(done + uint64_t{byte} * 8 +
                                static_cast<unsigned>(std::countr_zero(b)));
        }
        builder.finish();
    }
    return h;
}

} // namespace kf::lab
