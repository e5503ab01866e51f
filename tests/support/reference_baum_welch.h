/*
 * Turns a sequence of error marks, one byte per bit and non-zero for an error, into error and
 * transition probabilities for two states. One scan of the bits gives the starting model; then a
 * forward pass, a backward pass and a re-estimate repeat until the log-likelihood gains too little
 * or the iterations run out. All working state is local to the call and takes five doubles per
 * bit. The sequence must hold at least one bit, since the backward pass starts at index n - 1.
 */
#pragma once
// Baum-Welch for a two-state hidden Markov model of an error sequence, written from the
// textbook: the scaled forward and backward variables of every bit kept in full, the starting
// model from the bursts of errors closer than `guard` bits (a lone error counts as good-state
// noise), the states named by their error probabilities at the end.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace kf::test {

struct ReferenceFit {
    double p_good = 0, p_bad = 0, good_to_bad = 0, bad_to_good = 0;
    double log_likelihood = 0;
    // Re-estimates completed; 0 means the starting model is returned, apart from the final
    // ordering of the states.
    int iterations = 0;
};

inline ReferenceFit reference_baum_welch(const std::vector<uint8_t> &x, int guard,
                                         int max_iterations = 300, double tolerance = 1e-10) {
    const double floor = 1e-12;
    // Keeps probabilities off exactly 0 and 1, so that no bit gets probability zero, which would
    // make a scale zero and its logarithm infinite.
    auto clamp = [&](double p) { return std::min(std::max(p, floor), 1 - floor); };
    const size_t n = x.size();
    // Bursts: each error joins the previous one's burst when at most `guard` bits after it.
    std::vector<std::pair<size_t, size_t>> bursts; // first, last error
    std::vector<size_t> inside;
    double total = 0;
    for (size_t i = 0; i < n; ++i) {
        if (!x[i])
            continue;
        total += 1;
        // With guard 3, errors at 10, 12 and 20 give bursts 10..12 and 20..20; only the first
        // counts below, with span 3 and p[1] = 2/3.
        if (!bursts.empty() && i - bursts.back().second <= static_cast<size_t>(guard)) {
            bursts.back().second = i;
            ++inside.back();
        } else {
            bursts.push_back({i, i});
            inside.push_back(1);
        }
    }
    double count = 0, span = 0, in_bursts = 0;
    for (size_t b = 0; b < bursts.size(); ++b)
        if (inside[b] >= 2) {
            count += 1;
            span += static_cast<double>(bursts[b].second - bursts[b].first + 1);
            in_bursts += static_cast<double>(inside[b]);
        }
    double p[2], leave[2];
    if (count == 0) {
        const double mean = std::max(total / static_cast<double>(n), floor);
        p[0] = mean / 2;
        p[1] = std::min(0.5, 20 * mean);
        leave[0] = 1e-3;
        leave[1] = 0.1;
    } else {
        // At least 1, so a burst that covers the whole sequence does not divide by zero.
        const double good = std::max(static_cast<double>(n) - span, 1.0);
        p[1] = clamp(in_bursts / span);
        p[0] = clamp((total - in_bursts) / good);
        leave[1] = clamp(count / span);
        leave[0] = clamp(count / good);
        if (p[0] >= p[1])
            p[0] = p[1] / 10;
    }

    ReferenceFit fit;
    std::vector<double> alpha(2 * n), beta(2 * n), scale(n);
    double previous = -INFINITY;
    for (fit.iterations = 0; fit.iterations < max_iterations; ++fit.iterations) {
        const double a[2][2] = {{1 - leave[0], leave[0]}, {leave[1], 1 - leave[1]}};
        auto emit = [&](size_t t, int s) { return x[t] ? p[s] : 1 - p[s]; };
        // The chain's stationary share of the bad state: rates 0.001 and 0.1 give about 0.0099.
        const double start_bad = leave[0] / (leave[0] + leave[1]);
        double ll = 0;
        for (size_t t = 0; t < n; ++t) {
            for (int s = 0; s < 2; ++s) {
                const double into =
                    t == 0 ? (s ? start_bad : 1 - start_bad)
                           : alpha[2 * (t - 1)] * a[0][s] + alpha[2 * (t - 1) + 1] * a[1][s];
                alpha[2 * t + s] = into * emit(t, s);
            }
            // The probability of bit t given the bits before it; dividing by it prevents
            // underflow, and the logarithms sum to the log-likelihood.
            scale[t] = alpha[2 * t] + alpha[2 * t + 1];
            alpha[2 * t] /= scale[t];
            alpha[2 * t + 1] /= scale[t];
            ll += std::log(scale[t]);
        }
        beta[2 * (n - 1)] = beta[2 * (n - 1) + 1] = 1;
        for (size_t t = n - 1; t-- > 0;)
            for (int s = 0; s < 2; ++s)
                beta[2 * t + s] = (a[s][0] * emit(t + 1, 0) * beta[2 * (t + 1)] +
                                   a[s][1] * emit(t + 1, 1) * beta[2 * (t + 1) + 1]) /
                                  scale[t + 1];
        // Stopping before the re-estimate keeps the model matched to ll. The first pass cannot
        // stop here, as previous is minus infinity.
        if (ll - previous < tolerance * static_cast<double>(n)) {
            fit.log_likelihood = ll;
            break;
        }
        previous = ll;
        fit.log_likelihood = ll;
        double occupied[2] = {0, 0}, errors[2] = {0, 0}, before_last[2] = {0, 0},
               changes[2] = {0, 0};
        for (size_t t = 0; t < n; ++t)
            for (int s = 0; s < 2; ++s) {
                // Both variables share the same scales, so this product is already the probability
                // of state s at bit t.
                const double g = alpha[2 * t + s] * beta[2 * t + s];
                occupied[s] += g;
                errors[s] += x[t] ? g : 0;
                // The last bit has no successor, so it counts towards occupancy but not towards
                // transitions.
                if (t + 1 < n) {
                    before_last[s] += g;
                    changes[s] += alpha[2 * t + s] * a[s][1 - s] * emit(t + 1, 1 - s) *
                                  beta[2 * (t + 1) + 1 - s] / scale[t + 1];
                }
            }
        for (int s = 0; s < 2; ++s) {
            p[s] = clamp(errors[s] / std::max(occupied[s], floor));
            leave[s] = clamp(changes[s] / std::max(before_last[s], floor));
        }
    }
    // Re-estimation can cross the states; each leaving rate must move with its error probability.
    if (p[0] > p[1]) {
        std::swap(p[0], p[1]);
        std::swap(leave[0], leave[1]);
    }
    fit.p_good = p[0];
    fit.p_bad = p[1];
    fit.good_to_bad = leave[0];
    fit.bad_to_good = leave[1];
    return fit;
}

} // namespace kf::test
