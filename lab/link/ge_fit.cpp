#include "lab/link/ge_fit.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

namespace kf::lab {
namespace {

constexpr double FLOOR = 1e-12; // keeps probabilities off 0 and 1

double clamp_probability(double p) {
    return std::clamp(p, FLOOR, 1 - FLOOR);
}

struct Model {
    double p[2];     // error probability in the good, the bad state
    double leave[2]; // probability per bit of leaving the good, the bad state
};

// Groups of errors closer than `guard` bits: their count, bits spanned and errors inside.
struct Bursts {
    uint64_t count = 0;
    uint64_t span = 0;
    uint64_t errors = 0;
};

template <typename Visit>
void for_each_burst(const std::vector<uint8_t> &errors, int guard, Visit visit) {
    bool open = false;
    uint64_t first = 0, last = 0, inside = 0;
    for (uint64_t i = 0; i < errors.size(); ++i) {
        if (!errors[i])
            continue;
        if (open && i - last <= static_cast<uint64_t>(guard)) {
            last = i;
            ++inside;
            continue;
        }
        if (open)
            visit(last - first + 1, inside);
        open = true;
        first = last = i;
        inside = 1;
    }
    if (open)
        visit(last - first + 1, inside);
}

Model initial_model(const std::vector<uint8_t> &errors, int guard) {
    Bursts b;
    for_each_burst(errors, guard, [&](uint64_t span, uint64_t inside) {
        // A lone error counts as good-state noise unless the bursts are all lone.
        if (inside < 2)
            return;
        ++b.count;
        b.span += span;
        b.errors += inside;
    });
    const double n = static_cast<double>(errors.size());
    uint64_t total = 0;
    for (uint8_t e : errors)
        total += e;
    Model m;
    if (b.count == 0) {
        const double p = std::max(static_cast<double>(total) / n, FLOOR);
        m.p[0] = p / 2;
        m.p[1] = std::min(0.5, 20 * p);
        m.leave[0] = 1e-3;
        m.leave[1] = 0.1;
        return m;
    }
    const double good = std::max(n - static_cast<double>(b.span), 1.0);
    m.p[1] = clamp_probability(static_cast<double>(b.errors) / b.span);
    m.p[0] = clamp_probability(static_cast<double>(total - b.errors) / good);
    m.leave[1] = clamp_probability(static_cast<double>(b.count) / b.span);
    m.leave[0] = clamp_probability(static_cast<double>(b.count) / good);
    if (m.p[0] >= m.p[1])
        m.p[0] = m.p[1] / 10;
    return m;
}

struct Expectations {
    double log_likelihood = 0;
    double state[2] = {0, 0};        // expected bits in each state
    double state_errors[2] = {0, 0}; // expected errors in each state
    double from[2] = {0, 0};         // expected bits in each state before the last bit
    double leaving[2] = {0, 0};      // expected transitions out of each state
};

// Forward-backward with each step normalised; alpha is kept as the good state's share.
Expectations expectations(const std::vector<uint8_t> &x, const Model &m,
                          std::vector<double> &alpha) {
    const size_t n = x.size();
    alpha.resize(n);
    const double a[2][2] = {{1 - m.leave[0], m.leave[0]}, {m.leave[1], 1 - m.leave[1]}};
    const double emit[2][2] = {{1 - m.p[0], 1 - m.p[1]}, {m.p[0], m.p[1]}}; // [x][state]
    Expectations e;
    const double bad_share = m.leave[0] / (m.leave[0] + m.leave[1]);
    double g = (1 - bad_share) * emit[x[0]][0];
    double b = bad_share * emit[x[0]][1];
    // The recursions carry unnormalised values, rescaled every 16 bits (no step takes more
    // than a factor of 1e-12 off them), so that no division stands in their chain.
    for (size_t t = 0;;) {
        alpha[t] = g / (g + b);
        if ((t & 15) == 15) {
            const double c = g + b;
            e.log_likelihood += std::log(c);
            g /= c;
            b /= c;
        }
        if (++t == n)
            break;
        const double ng = (g * a[0][0] + b * a[1][0]) * emit[x[t]][0];
        b = (g * a[0][1] + b * a[1][1]) * emit[x[t]][1];
        g = ng;
    }
    e.log_likelihood += std::log(g + b);
    double bg = 1, bb = 1; // beta, rescaled as alpha is
    for (size_t t = n; t-- > 0;) {
        const double ag = alpha[t], ab = 1 - ag;
        const double gg = ag * bg, gb = ab * bb, inv_s = 1 / (gg + gb);
        const double pg = gg * inv_s, pb = gb * inv_s;
        e.state[0] += pg;
        e.state[1] += pb;
        if (x[t]) {
            e.state_errors[0] += pg;
            e.state_errors[1] += pb;
        }
        if (t == 0)
            break;
        // Transitions from t - 1 to t, and beta at t - 1.
        const double wg = emit[x[t]][0] * bg, wb = emit[x[t]][1] * bb;
        const double pag = alpha[t - 1], pab = 1 - pag;
        const double xgg = pag * a[0][0] * wg, xgb = pag * a[0][1] * wb;
        const double xbg = pab * a[1][0] * wg, xbb = pab * a[1][1] * wb;
        const double inv_xs = 1 / (xgg + xgb + xbg + xbb);
        e.from[0] += (xgg + xgb) * inv_xs;
        e.from[1] += (xbg + xbb) * inv_xs;
        e.leaving[0] += xgb * inv_xs;
        e.leaving[1] += xbg * inv_xs;
        bg = a[0][0] * wg + a[0][1] * wb;
        bb = a[1][0] * wg + a[1][1] * wb;
        if ((t & 15) == 0) {
            const double inv_n = 1 / (bg + bb);
            bg *= inv_n;
            bb *= inv_n;
        }
    }
    return e;
}

size_t octave(uint64_t length) {
    return static_cast<size_t>(std::bit_width(length) - 1);
}

void count(std::vector<double> &bins, uint64_t length, double weight) {
    const size_t k = octave(std::max<uint64_t>(length, 1));
    if (bins.size() <= k)
        bins.resize(k + 1, 0);
    bins[k] += weight;
}

void add_histograms(const std::vector<uint8_t> &errors, int guard, double weight,
                    RunHistograms &h) {
    bool seen = false;
    uint64_t last = 0;
    for (uint64_t i = 0; i < errors.size(); ++i) {
        if (!errors[i])
            continue;
        if (seen && i - last > 1)
            count(h.gaps, i - last - 1, weight);
        seen = true;
        last = i;
    }
    for_each_burst(errors, guard, [&](uint64_t span, uint64_t) { count(h.bursts, span, weight); });
}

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

GilbertElliottFit fit_gilbert_elliott(const std::vector<uint8_t> &errors, int guard,
                                      int max_iterations, double tolerance) {
    GilbertElliottFit fit;
    fit.params.kind = ChannelKind::GilbertElliott;
    if (errors.size() < 2)
        return fit;
    Model m = initial_model(errors, guard);
    std::vector<double> alpha;
    double previous = -INFINITY;
    const double n = static_cast<double>(errors.size());
    Expectations e;
    for (fit.iterations = 0; fit.iterations < max_iterations; ++fit.iterations) {
        e = expectations(errors, m, alpha);
        if (e.log_likelihood - previous < tolerance * n) {
            fit.converged = true;
            break;
        }
        previous = e.log_likelihood;
        for (int s = 0; s < 2; ++s) {
            m.p[s] = clamp_probability(e.state_errors[s] / std::max(e.state[s], FLOOR));
            m.leave[s] = clamp_probability(e.leaving[s] / std::max(e.from[s], FLOOR));
        }
    }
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
    const Interval leave_good = rate_interval(fit.bad_entries, fit.good_bits);
    auto reciprocal = [](Interval i) {
        return Interval{i.high > 0 ? 1 / i.high : 0, i.low > 0 ? 1 / i.low : INFINITY};
    };
    out.burst = reciprocal(leave_bad);
    out.gap = reciprocal(leave_good);
    return out;
}

namespace {

// The log-likelihood by the forward recursion alone, rescaled as in expectations().
double forward_log_likelihood(const std::vector<uint8_t> &x, const Model &m) {
    const double a[2][2] = {{1 - m.leave[0], m.leave[0]}, {m.leave[1], 1 - m.leave[1]}};
    const double emit[2][2] = {{1 - m.p[0], 1 - m.p[1]}, {m.p[0], m.p[1]}};
    const double bad_share = m.leave[0] / (m.leave[0] + m.leave[1]);
    double g = (1 - bad_share) * emit[x[0]][0];
    double b = bad_share * emit[x[0]][1];
    double ll = 0;
    for (size_t t = 1; t < x.size(); ++t) {
        const double ng = (g * a[0][0] + b * a[1][0]) * emit[x[t]][0];
        b = (g * a[0][1] + b * a[1][1]) * emit[x[t]][1];
        g = ng;
        if ((t & 15) == 15 || x[t]) {
            const double c = g + b;
            ll += std::log(c);
            g /= c;
            b /= c;
        }
    }
    return ll + std::log(g + b);
}

double logit(double p) {
    return std::log(p / (1 - p));
}

double logistic(double v) {
    return 1 / (1 + std::exp(-v));
}

// Inverts a symmetric 4 x 4 matrix by Gauss-Jordan; false when it is singular.
bool invert(double m[4][4], double inv[4][4]) {
    double w[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 8; ++j)
            w[i][j] = j < 4 ? m[i][j] : (j - 4 == i ? 1 : 0);
    for (int c = 0; c < 4; ++c) {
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

bool likelihood_intervals(const std::vector<uint8_t> &errors, const GilbertElliottFit &fit,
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
    double hessian[4][4];
    for (int i = 0; i < 4; ++i) {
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
        if (!(covariance[i][i] > 0))
            return false;
        se[i] = std::sqrt(covariance[i][i]);
    }
    const double z = 1.959963984540054;
    auto range = [&](int i) {
        return Interval{logistic(theta[i] - z * se[i]), logistic(theta[i] + z * se[i])};
    };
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
    const double log_one =
        (k > 0 ? k * std::log(c.p) : 0) + (n - k > 0 ? (n - k) * std::log1p(-c.p) : 0);
    c.bic_one = -2 * log_one + std::log(n);
    c.bic_two = -2 * fit.log_likelihood + 4 * std::log(n);
    c.two_states = errors > 0 && fit.iterations > 0 && c.bic_two < c.bic_one;
    return c;
}

ErrorRate error_rate(const std::vector<uint8_t> &errors, uint64_t frame_bits) {
    ErrorRate r;
    if (errors.empty() || frame_bits == 0)
        return r;
    const uint64_t frames = errors.size() / frame_bits;
    double sum = 0, sum2 = 0;
    for (uint64_t f = 0; f < frames; ++f) {
        double k = 0;
        for (uint64_t i = 0; i < frame_bits; ++i)
            k += errors[f * frame_bits + i];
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
    const double half = 1.959963984540054 * std::sqrt(variance / frames) / frame_bits;
    // Never narrower than the interval of independent bits.
    r.interval = {std::max(0.0, std::min(wilson.low, r.p - half)),
                  std::min(1.0, std::max(wilson.high, r.p + half))};
    return r;
}

RunHistograms run_histograms(const std::vector<uint8_t> &errors, int guard) {
    RunHistograms h;
    add_histograms(errors, guard, 1.0, h);
    return h;
}

RunHistograms model_histograms(const ChannelParams &params, uint64_t bits, int guard, int repeats,
                               uint64_t seed) {
    RunHistograms h;
    std::vector<uint8_t> packed((bits + 7) / 8);
    std::vector<uint8_t> errors(bits);
    for (int r = 0; r < repeats; ++r) {
        auto channel = make_channel(params, 1.0, seed + static_cast<uint64_t>(r));
        std::fill(packed.begin(), packed.end(), 0);
        channel->corrupt_bits(packed.data(), bits);
        for (uint64_t i = 0; i < bits; ++i)
            errors[i] = (packed[i >> 3] >> (i & 7)) & 1;
        add_histograms(errors, guard, 1.0 / repeats, h);
    }
    return h;
}

} // namespace kf::lab
