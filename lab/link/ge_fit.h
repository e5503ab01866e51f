#pragma once
// The burst channel fitted to an error sequence: a two-state hidden Markov model (good and bad
// state, each with its own bit error probability) estimated by Baum-Welch, and the histograms
// that show how well it fits. Every pass visits the errors, not the bits: a stretch without
// errors is one step of the recursions, so that time and memory follow the errors alone.
#include "lab/channel/channel.h"
#include "lab/channel/error_bits.h"
#include "lab/link/theory.h"

#include <cstdint>
#include <vector>

namespace kf::lab {

struct GilbertElliottFit {
    ChannelParams params; // kind GilbertElliott
    double log_likelihood = 0;
    int iterations = 0;
    bool converged = false;
    bool interrupted = false; // an interrupt stopped the iterations; the last complete one stands
    // Expected counts under the fit, from which the approximate intervals follow.
    double bad_entries = 0; // transitions good -> bad
    double good_bits = 0;
    double bad_bits = 0;
};

// Fits the model to `errors`. Starts from bursts found by grouping errors closer than `guard`
// bits, then iterates until the log-likelihood gains less than `tolerance` per bit of the
// sequence or `max_iterations` are done; an interrupt (platform::interrupt_requested) ends the
// iterations early.
GilbertElliottFit fit_gilbert_elliott(const ErrorBits &errors, int guard = 32,
                                      int max_iterations = 300, double tolerance = 1e-10);

// Approximate 95 % intervals of the fitted parameters from the expected counts of the fit
// (as if the states were seen): mean burst and gap lengths, error probabilities.
struct FitIntervals {
    Interval burst, gap, p_good, p_bad;
};
FitIntervals fit_intervals(const GilbertElliottFit &fit);

// 95 % intervals that carry the doubt about the states: from the curvature of the
// log-likelihood of `errors` at the fit (the observed information), each parameter on the
// log-odds scale, where the likelihood is near quadratic, then mapped back. false when the
// curvature does not give a maximum or an interrupt cut it short (the intervals are left as
// they are).
bool likelihood_intervals(const ErrorBits &errors, const GilbertElliottFit &fit,
                          FitIntervals &intervals);

// One state (independent errors, p) or two (the fitted burst channel), chosen by the Bayesian
// information criterion: -2 log-likelihood + parameters * ln(bits); the smaller one wins.
struct ModelChoice {
    bool two_states = false;
    double p = 0; // one state's error probability
    double bic_one = 0, bic_two = 0;
};
ModelChoice choose_model(uint64_t bits, uint64_t errors, const GilbertElliottFit &fit);

// The bit error probability with a 95 % interval that holds for errors correlated within a
// frame: the frames' error counts taken as independent batches.
struct ErrorRate {
    double p = 0;
    Interval interval{0, 1};
};
ErrorRate error_rate(const ErrorBits &errors, uint64_t frame_bits);

// Histograms in octaves (bin k holds lengths 2^k .. 2^(k+1)-1): the error-free runs between
// errors, and the bursts (groups of errors closer than `guard` bits, from first to last).
struct RunHistograms {
    std::vector<double> gaps;
    std::vector<double> bursts;
};
RunHistograms run_histograms(const ErrorBits &errors, int guard = 32);
// The same histograms expected of the model: `repeats` sequences of `bits` bits drawn from it,
// averaged; drawn in pieces, so that memory does not grow with `bits`. Empty when interrupted.
RunHistograms model_histograms(const ChannelParams &params, uint64_t bits, int guard, int repeats,
                               uint64_t seed);

} // namespace kf::lab
