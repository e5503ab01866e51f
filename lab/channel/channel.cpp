// The channel models draw the distance to the next event (an error, a change of state) from
// its geometric distribution, so their cost grows with the number of events, not of bits.
#include "lab/channel/channel.h"

#include "lab/channel/rng.h"
#include "lab/cli/validate.h"
#include "lab/link/sweep.h"
#include "lab/link/theory.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <vector>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace kf::lab {
namespace {

// Stands for an event that does not come. It is far below the top of uint64_t, so adding a
// position or 1 to it cannot wrap.
constexpr uint64_t NEVER = uint64_t{1} << 62;

// Number of trials before the first success of probability q: P(G >= k) = (1 - q)^k.
class Geometric {
public:
    explicit Geometric(double q) : q_(q), scale_(q > 0 && q < 1 ? 1.0 / std::log1p(-q) : 0) {}
    // Inverts the distribution: with u from unit(), ln(u) / ln(1 - q) is at least k exactly when u
    // <= (1 - q)^k. For q = 0.5 and u = 0.3 this is 1.74, cut to 1, as 0.3 lies between 0.25 and
    // 0.5. A q of 0 or 1 uses no random number.
    uint64_t draw(Rng &rng) const {
        if (q_ >= 1)
            return 0;
        if (q_ <= 0)
            return NEVER;
        const double g = std::log(rng.unit()) * scale_;
        // The comparison comes before the cast because a very small q can give a value, even
        // infinity, that uint64_t cannot hold.
        return g < static_cast<double>(NEVER) ? static_cast<uint64_t>(g) : NEVER;
    }

private:
    double q_;
    double scale_;
};

inline void flip(uint8_t *data, uint64_t bit) {
    data[bit >> 3] ^= static_cast<uint8_t>(1u << (bit & 7));
}

// Independent errors at one probability. next_ is the position of the next error counted from the
// start of the coming call, so the gaps run on across frames: with next_ = 10, an 8-bit call flips
// nothing and leaves 2, and the next call flips its bit 2.
class BinarySymmetric final : public Channel {
public:
    BinarySymmetric(double p, uint64_t seed) : rng_(seed), gap_(p) { next_ = gap_.draw(rng_); }

    uint64_t corrupt_bits(uint8_t *data, uint64_t bits) override {
        uint64_t flips = 0;
        while (next_ < bits) {
            flip(data, next_);
            ++flips;
            // The 1 steps over the bit just flipped; with p = 1 the gap is 0 and each bit is
            // flipped.
            next_ += 1 + gap_.draw(rng_);
        }
        next_ -= bits;
        return flips;
    }

private:
    Rng rng_;
    Geometric gap_;
    uint64_t next_;
};

// Two-state burst channel that jumps from event to event. state_left_ and error_gap_ both count
// from the current position, and whichever runs out first decides whether a bit is flipped or the
// state changes. Both outlast a call, so a burst can run from one frame into the next.
class GilbertElliott final : public Channel {
public:
    GilbertElliott(const ChannelParams &params, uint64_t seed)
        : rng_(seed), error_{Geometric(params.p_good), Geometric(params.p_bad)},
          stay_{Geometric(params.good_to_bad), Geometric(params.bad_to_good)} {
        // Starts in the bad state with its long-run share, so that the first frames see the same
        // mean error rate as later ones. The two transition probabilities must not both be 0, or
        // this divides 0 by 0.
        const double bad_share = params.good_to_bad / (params.good_to_bad + params.bad_to_good);
        bad_ = rng_.unit() <= bad_share;
        state_left_ = sojourn();
        error_gap_ = error_[bad_].draw(rng_);
    }

    uint64_t corrupt_bits(uint8_t *data, uint64_t bits) override {
        uint64_t pos = 0;
        uint64_t flips = 0;
        for (;;) {
            // With 5 bits left in the state and a gap of 3, the error falls inside it: bit 3 is
            // flipped, and 1 bit of the state remains. A gap of 5 would reach past the state, so
            // the state changes first.
            if (error_gap_ < state_left_) {
                if (pos + error_gap_ >= bits)
                    break;
                pos += error_gap_;
                flip(data, pos++);
                ++flips;
                state_left_ -= error_gap_ + 1;
                error_gap_ = error_[bad_].draw(rng_);
            } else {
                if (pos + state_left_ >= bits)
                    break;
                pos += state_left_;
                bad_ = !bad_;
                state_left_ = sojourn();
                // The old gap belonged to the state just left. Drawing afresh does not skew the
                // result, since a geometric distance does not depend on how many bits have already
                // passed.
                error_gap_ = error_[bad_].draw(rng_);
            }
        }
        // Either break leaves both counters at least as large as the bits remaining, so these
        // subtractions cannot wrap.
        const uint64_t rest = bits - pos;
        state_left_ -= rest;
        error_gap_ -= rest;
        return flips;
    }

private:
    // A state lasts at least one bit. The draw has mean (1 - q) / q, so with the 1 the mean stay
    // is 1 / q: 10 bits for q = 0.1.
    uint64_t sojourn() { return 1 + stay_[bad_].draw(rng_); }

    Rng rng_;
    Geometric error_[2];
    Geometric stay_[2]; // leaving the good, the bad state
    bool bad_ = false;
    uint64_t state_left_ = 0; // bits left in the current state from the current position
    uint64_t error_gap_ = 0;  // error-free bits before the next error in the current state
};

// Lays a recorded error sequence over the bits, starting at a place the seed picks and going round
// at its end. The trace is shared and read only; the position belongs to this channel and carries
// on from call to call. The trace pointer must not be null, but the trace may be empty.
class Replay final : public Channel {
public:
    Replay(std::shared_ptr<const ErrorBits> trace, uint64_t seed) : trace_(std::move(trace)) {
        Rng rng(seed);
        pos_ = trace_->empty() ? 0 : rng.next() % trace_->size();
    }

    uint64_t corrupt_bits(uint8_t *data, uint64_t bits) override {
        // An empty trace has to stop here, because next() would take 0 bits at a time and not end.
        if (trace_->empty())
            return 0;
        uint64_t flips = 0;
        uint64_t i = 0;
        for (; i + 64 <= bits; i += 64) {
            const uint64_t errors = next(64);
            for (unsigned b = 0; b < 8; ++b)
                data[i / 8 + b] ^= static_cast<uint8_t>(errors >> (8 * b));
            flips += static_cast<uint64_t>(std::popcount(errors));
        }
        // Takes the rest by bytes, the last perhaps in part: 70 bits are one 64-bit word and then
        // next(6), which leaves the top two places of the last byte alone.
        for (; i < bits; i += 8) {
            const uint64_t errors = next(static_cast<unsigned>(std::min<uint64_t>(8, bits - i)));
            data[i / 8] ^= static_cast<uint8_t>(errors);
            flips += static_cast<uint64_t>(std::popcount(errors));
        }
        return flips;
    }

private:
    // The trace's next `count` bits (at most 64), from its start again after its end.
    uint64_t next(unsigned count) {
        const ErrorBits &t = *trace_;
        uint64_t errors = 0;
        // Takes a piece up to the trace's end, then goes on from its start. With 100 bits in the
        // trace, position 90 and count 64, it takes 10 bits, then 54 placed above them, and ends
        // at position 54. A short trace may go round several times.
        for (unsigned got = 0; got < count;) {
            const auto take =
                static_cast<unsigned>(std::min<uint64_t>(count - got, t.size() - pos_));
            errors |= t.bits(pos_, take) << got;
            got += take;
            pos_ += take;
            if (pos_ == t.size())
                pos_ = 0;
        }
        return errors;
    }

    std::shared_ptr<const ErrorBits> trace_;
    uint64_t pos_ = 0;
};

std::string format_number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4g", v);
    return buf;
}

} // namespace

double ChannelParams::bit_error_probability(double code_rate) const {
    switch (kind) {
    case ChannelKind::BinarySymmetric:
        return p;
    case ChannelKind::Awgn:
        return awgn_bit_error(ebn0_db, code_rate);
    case ChannelKind::GilbertElliott: {
        // With transitions 0.001 and 0.1 the bad share is 0.001 / 0.101, about 0.0099; error
        // probabilities 0.00001 and 0.1 then average to 0.001. loss_per_byte is not part of this
        // figure.
        const double bad_share = good_to_bad / (good_to_bad + bad_to_good);
        return p_good * (1 - bad_share) + p_bad * bad_share;
    }
    case ChannelKind::Modem:
        return 0; // known only by measuring
    case ChannelKind::Replay:
        return p; // the trace's share of errors
    }
    return 0;
}

std::string ChannelParams::kind_name() const {
    switch (kind) {
    case ChannelKind::BinarySymmetric:
        return "bsc";
    case ChannelKind::Awgn:
        return "awgn";
    case ChannelKind::GilbertElliott:
        return "ge";
    case ChannelKind::Modem:
        return modem_name(modem);
    case ChannelKind::Replay:
        return "replay";
    }
    return "?";
}

// Numbers are cut to four significant digits, so channels with nearly equal parameters can share a
// label. A burst channel shows mean lengths even if it was given by transition probabilities, and
// a loss only when above 0.
std::string ChannelParams::label() const {
    switch (kind) {
    case ChannelKind::BinarySymmetric:
        return "bsc(p=" + format_number(p) + ")";
    case ChannelKind::Awgn:
        return "awgn(ebn0=" + format_number(ebn0_db) + "dB)";
    case ChannelKind::GilbertElliott:
        return "ge(pg=" + format_number(p_good) + ",pb=" + format_number(p_bad) +
               ",burst=" + format_number(mean_burst()) + ",gap=" + format_number(mean_gap()) +
               (loss_per_byte > 0 ? ",loss=" + format_number(loss_per_byte) : std::string()) + ")";
    case ChannelKind::Modem:
        return std::string(modem_name(modem)) + "(snr=" + format_number(snr_db) + "dB)";
    case ChannelKind::Replay:
        return "replay(" + replay_capture +
               (loss_per_byte > 0 ? ",loss=" + format_number(loss_per_byte) : std::string()) + ")";
    }
    return "?";
}

// Both forms end up in the same two fields: burst=10 and bg=0.1 each set bad_to_good to 0.1. The
// flags tell which form was used, so burst=10,gb=0.001 is refused as a mix. On failure params has
// already been reset and may be partly filled.
bool parse_gilbert_elliott(const std::string &text, ChannelParams &params, std::string &error) {
    params = ChannelParams{};
    params.kind = ChannelKind::GilbertElliott;
    const std::string forms = "pg=P,pb=P with either burst=BITS,gap=BITS or gb=P,bg=P";
    try {
        bool have_pg = false, have_pb = false, have_gb = false, have_bg = false;
        bool lengths = false, transitions = false;
        std::stringstream items(text);
        std::string item;
        std::vector<std::string> seen;
        while (std::getline(items, item, ',')) {
            const auto eq = item.find('=');
            if (eq == std::string::npos)
                throw UsageError("expected key=value, got '" + item + "'");
            const std::string key = item.substr(0, eq);
            const std::string value = item.substr(eq + 1);
            if (std::find(seen.begin(), seen.end(), key) != seen.end())
                throw UsageError("'" + key + "' is given twice");
            seen.push_back(key);
            if (key == "pg") {
                params.p_good = parse_probability(value, key);
                have_pg = true;
            } else if (key == "pb") {
                params.p_bad = parse_probability(value, key);
                have_pb = true;
            } else if (key == "burst" || key == "gap") {
                // A mean length of at least 1 bit keeps its inverse, the transition probability,
                // from exceeding 1.
                const double bits = parse_in_range(value, key + " (a mean length in bits)", 1,
                                                   std::numeric_limits<double>::max());
                (key == "burst" ? params.bad_to_good : params.good_to_bad) = 1.0 / bits;
                (key == "burst" ? have_bg : have_gb) = true;
                lengths = true;
            } else if (key == "loss") {
                params.loss_per_byte =
                    parse_probability(value, "loss (a probability per byte of losing the length)");
            } else if (key == "gb" || key == "bg") {
                const double q = parse_probability(value, key + " (a transition probability)");
                if (q <= 0)
                    throw UsageError(key + " is a transition probability above 0, got '" + value +
                                     "'");
                (key == "bg" ? params.bad_to_good : params.good_to_bad) = q;
                (key == "bg" ? have_bg : have_gb) = true;
                transitions = true;
            } else {
                throw UsageError("unknown key '" + key + "' (pg, pb, burst, gap, gb, bg, loss)");
            }
        }
        if (lengths && transitions)
            throw UsageError("give one form of the state changes, not both: " + forms);
        if (!have_pg || !have_pb || !have_gb || !have_bg)
            throw UsageError("needs " + forms);
    } catch (const UsageError &e) {
        error = e.what();
        return false;
    }
    return true;
}

bool parse_burst_family(const std::string &text, std::vector<ChannelParams> &channels,
                        std::string &error) {
    channels.clear();
    // -1 marks a value not given; it cannot clash with input, as negative values are refused
    // below.
    double pg = -1, pb = -1, mean = -1;
    std::vector<double> bursts;
    std::stringstream items(text);
    std::string item;
    while (std::getline(items, item, ',')) {
        const auto eq = item.find('=');
        const std::string key = item.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
        if (key == "bursts") {
            std::string why;
            if (!parse_values(value, true, bursts, why) ||
                std::any_of(bursts.begin(), bursts.end(),
                            [](double b) { return !(b >= 1) || !std::isfinite(b); })) {
                error = "bursts is LO..HI:N or one length, in bits, at least 1: '" + value + "'";
                return false;
            }
            continue;
        }
        char *end = nullptr;
        const double v = std::strtod(value.c_str(), &end);
        if (value.empty() || *end != '\0' || !std::isfinite(v) || v < 0 || v > 1) {
            error = "'" + item + "': expected pg, pb or p as a probability in [0, 1]";
            return false;
        }
        if (key == "pg")
            pg = v;
        else if (key == "pb")
            pb = v;
        else if (key == "p")
            mean = v;
        else {
            error = "unknown key '" + key + "' (pg, pb, p, bursts)";
            return false;
        }
    }
    if (pg < 0 || pb < 0 || mean < 0 || bursts.empty()) {
        error = "needs pg, pb, p and bursts";
        return false;
    }
    // Strict bounds keep the bad share between 0 and 1 with neither end reached, so that the gap
    // below is finite and above 0.
    if (!(pg < mean && mean < pb)) {
        error = "the mean p must lie between pg and pb";
        return false;
    }
    // Solves mean = pg * (1 - share) + pb * share. With pg = 0, pb = 0.5 and p = 0.01 the share is
    // 0.02, and a burst of 10 bits then needs a gap of 10 * 0.98 / 0.02 = 490.
    const double bad_share = (mean - pg) / (pb - pg);
    for (double burst : bursts) {
        ChannelParams c;
        c.kind = ChannelKind::GilbertElliott;
        c.p_good = pg;
        c.p_bad = pb;
        c.bad_to_good = 1 / burst;
        const double gap = burst * (1 - bad_share) / bad_share;
        // A shorter gap would make good_to_bad exceed 1. The channels of earlier bursts stay in
        // the list when this fails, so go by the return value.
        if (gap < 1) {
            error = "a mean burst of " + format_number(burst) +
                    " bits leaves less than one bit between bursts at this p";
            return false;
        }
        c.good_to_bad = 1 / gap;
        channels.push_back(c);
    }
    return true;
}

std::unique_ptr<Channel> make_channel(const ChannelParams &params, double code_rate,
                                      uint64_t seed) {
    switch (params.kind) {
    case ChannelKind::BinarySymmetric:
    case ChannelKind::Awgn:
        return std::make_unique<BinarySymmetric>(params.bit_error_probability(code_rate), seed);
    case ChannelKind::GilbertElliott:
        return std::make_unique<GilbertElliott>(params, seed);
    case ChannelKind::Modem:
        return nullptr;
    case ChannelKind::Replay:
        return std::make_unique<Replay>(params.trace, seed);
    }
    return nullptr;
}

} // namespace kf::lab
