#include "lab/link/simulation.h"

#include "host/fecweave_depth.h"
#include "host/kiss_codec.h"
#include "host_window.h"
#include "lab/channel/frame_list.h"
#include "lab/channel/frames.h"
#include "lab/link/station.h"
#include "stream/fcs.h"
#include "stream/stream_state.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <span>

namespace kf::lab {
namespace {

// The longest frame the hdlc receiver hands on.
constexpr size_t CODED_ROOM = 3 * 8192;
// A stream hook takes many frames per call: a module refreshes its window once per receive
// call, which is what costs most where window calls are slow. Calls grow while they take less
// than CALL_SECONDS and shrink when they take more, so that the stop request and the time limit
// are looked at every few milliseconds whatever a frame costs; the bytes bound keeps the
// buffers of long frames small.
constexpr uint64_t FIRST_FRAMES_PER_CALL = 64;
constexpr uint64_t MOST_FRAMES_PER_CALL = 8192;
constexpr size_t BYTES_PER_CALL = size_t{1} << 18;
constexpr double CALL_SECONDS = 0.01;

std::optional<int64_t> parse_count(const std::string &text) {
    char *end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0')
        return std::nullopt;
    return v;
}

// The frames the line delivered for one sent frame: `count` frames of the line's list from
// `first` on, none for a frame the sender did not code.
struct Delivery {
    size_t first = 0;
    size_t count = 0;
};

// The stations of one point and the buffers the frames pass through, allocated once. The
// stream hooks take many frames per call; the frames a call gives back belong to the frames
// handed over in order, one each, which the calls check.
class Link {
public:
    bool open(const PointSetup &setup, std::string &error) {
        if (!setup.chain.codec.path.empty()) {
            sender_ = host::ModuleHost::load(setup.chain.codec.path, error);
            if (sender_)
                receiver_ = host::ModuleHost::load(setup.chain.codec.path, error);
            if (!receiver_)
                return false;
            sender_->init();
            receiver_->init();
            if (setup.depth >= 0 && setup.chain.codec.has_depth) {
                host::set_fecweave_depth(*sender_, setup.depth);
                host::set_fecweave_depth(*receiver_, setup.depth);
            }
        }
        if (setup.chain.meter) {
            meter_ = host::ModuleHost::load(setup.chain.meter->path, error);
            if (!meter_)
                return false;
            meter_->init();
        }
        return true;
    }

    // Codes the frames in one call into `coded`, one coded frame each, or none at all when
    // the sender gave nothing. False, with the reason in `error`, when the sender's frames
    // cannot be told apart.
    bool transmit(const FrameList &frames, FrameList &coded, std::string &error) {
        coded.clear();
        if (!sender_) {
            for (size_t i = 0; i < frames.size(); ++i)
                coded.add(frames[i]);
            return true;
        }
        stream_.clear();
        kiss_escape_all(frames, stream_);
        int32_t out_len = 0;
        const uint8_t *out =
            sender_->tx(stream_.data(), static_cast<int32_t>(stream_.size()), out_len);
        kiss_unescape_all({out, static_cast<size_t>(out_len)}, coded);
        if (coded.size() == frames.size() || coded.empty())
            return true;
        error = "the sender gave " + std::to_string(coded.size()) + " coded frames for " +
                std::to_string(frames.size()) + " frames in one call";
        return false;
    }

    // Decodes what the line delivered for each sent frame, in order. The frames of sent frames
    // that the line delivered as one frame of the coded length go to the receiver together;
    // any other delivery goes alone, as the only one that may leave the receiver nothing or
    // more than one frame. `outcome` gets for each sent frame the index of its received frame
    // (the first that came out) in `received`, or -1 when none came out. False, with the
    // reason in `error`, when the receiver's frames cannot be told apart.
    bool receive(const FrameList &line, const std::vector<Delivery> &deliveries,
                 size_t coded_length, FrameList &received, std::vector<ptrdiff_t> &outcome,
                 std::string &error) {
        received.clear();
        outcome.assign(deliveries.size(), -1);
        if (!receiver_) {
            for (size_t k = 0; k < deliveries.size(); ++k) {
                if (deliveries[k].count == 0)
                    continue;
                outcome[k] = static_cast<ptrdiff_t>(received.size());
                received.add(line[deliveries[k].first]);
            }
            return true;
        }
        std::vector<size_t> &together = together_;
        together.clear();
        auto flush = [&] {
            if (together.empty())
                return true;
            stream_.clear();
            for (size_t k : together)
                append_escaped(line[deliveries[k].first]);
            const size_t before = received.size();
            call_receiver(received);
            const size_t got = received.size() - before;
            if (got != 0 && got != together.size()) {
                error = "the receiver gave " + std::to_string(got) + " frames for " +
                        std::to_string(together.size()) + " frames in one call";
                return false;
            }
            for (size_t j = 0; j < got; ++j)
                outcome[together[j]] = static_cast<ptrdiff_t>(before + j);
            together.clear();
            return true;
        };
        for (size_t k = 0; k < deliveries.size(); ++k) {
            const Delivery &d = deliveries[k];
            if (d.count == 0)
                continue;
            if (d.count == 1 && line[d.first].size() == coded_length) {
                together.push_back(k);
                continue;
            }
            if (!flush())
                return false;
            stream_.clear();
            for (size_t j = 0; j < d.count; ++j)
                append_escaped(line[d.first + j]);
            const size_t before = received.size();
            call_receiver(received);
            if (received.size() == before)
                continue;
            // Only the first frame that came out counts; the others are dropped.
            received.truncate(before + 1);
            outcome[k] = static_cast<ptrdiff_t>(before);
        }
        return flush();
    }

    // Hands a received frame to the meter. Once the meter holds its first reference frame
    // its counters are reset, as an operator does when the test starts, so that the frames
    // before it (counted without a reference to compare them with) do not dilute the ratio.
    // Returns true when the meter took a damaged frame (one passing its FCS) as its reference.
    bool measure(std::span<const uint8_t> frame, bool exact) {
        if (!meter_)
            return false;
        const int32_t intact = meter_->frame(frame.data(), static_cast<int32_t>(frame.size()));
        if (intact == 1 && !meter_reset_)
            meter_reset_ = meter_->press_reset();
        if (intact == 1)
            reference_false_ = !exact;
        return intact == 1 && !exact;
    }
    // Whether the meter's reference is now a damaged frame, which the next frames are compared
    // with.
    bool reference_false() const { return reference_false_; }

    void close(PointResult &result) {
        if (receiver_) {
            sender_->close();
            receiver_->close();
            const auto results = station_results(*receiver_);
            if (results.size() >= 2) {
                result.corrected_frames = parse_count(results[0].value);
                result.missed_frames = parse_count(results[1].value);
            }
            result.receiver_log = station_log_utf8(*receiver_);
        }
        if (meter_) {
            meter_->close();
            const auto results = station_results(*meter_);
            if (results.size() >= 3) {
                result.meter_total_bits = parse_count(results[0].value);
                result.meter_error_bits = parse_count(results[1].value);
                result.meter_ratio = std::strtod(results[2].value.c_str(), nullptr);
            } else {
                result.meter_total_bits = 0;
                result.meter_error_bits = 0;
            }
            result.meter_log = station_log_utf8(*meter_);
            result.meter_reference = meter_reset_;
        }
    }

private:
    void append_escaped(std::span<const uint8_t> frame) {
        kiss_append(frame.data(), frame.size(), stream_);
    }
    void call_receiver(FrameList &received) {
        int32_t out_len = 0;
        const uint8_t *out =
            receiver_->rx(stream_.data(), static_cast<int32_t>(stream_.size()), out_len);
        kiss_unescape_all({out, static_cast<size_t>(out_len)}, received);
    }

    std::unique_ptr<host::ModuleHost> sender_, receiver_, meter_;
    std::vector<uint8_t> stream_;
    std::vector<size_t> together_;
    bool meter_reset_ = false;
    bool reference_false_ = false;
};

uint64_t differing_bits(const uint8_t *a, const uint8_t *b, size_t n) {
    uint64_t count = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        count += static_cast<uint64_t>(std::popcount(x ^ y));
    }
    for (; i < n; ++i)
        count += static_cast<uint64_t>(std::popcount(static_cast<unsigned>(a[i] ^ b[i])));
    return count;
}

// Frames sent to a real modem in one batch: enough to amortise its start, few enough to check
// the limits between batches.
constexpr uint64_t MODEM_BATCH = 200;

// A point over a software modem: the frames of a batch coded in one call, sent through the
// modem, and every frame it hands back decoded. A received frame that equals a sent one of the
// batch counts that sent frame intact (once); the other frames the receiver gave count as
// damaged, up to the number of sent frames not intact, and the rest as lost.
void run_modem_point(const PointSetup &setup, Link &link, PointResult &result,
                     std::atomic<uint64_t> *frames_done, const std::atomic<bool> *stop) {
    const size_t length = static_cast<size_t>(setup.length);
    Rng frame_rng(point_seed(setup.seed, 0, 1));
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    FrameList sent, coded, line, decoded;
    std::vector<Delivery> deliveries;
    std::vector<ptrdiff_t> outcome;
    std::vector<std::vector<uint8_t>> on_air, received;
    for (uint64_t batch = 0; result.frames < setup.limits.frames; ++batch) {
        const uint64_t n = std::min(MODEM_BATCH, setup.limits.frames - result.frames);
        sent.clear();
        for (uint64_t i = 0; i < n; ++i) {
            make_frame(frame_rng, sent.begin_frame(length), length);
            sent.end_frame(length);
        }
        if (!link.transmit(sent, coded, result.error))
            return;
        if (coded.size() != n) {
            result.error = "the sender did not give one coded frame for one frame";
            return;
        }
        on_air.clear();
        for (size_t i = 0; i < coded.size(); ++i) {
            on_air.emplace_back(coded[i].begin(), coded[i].end());
            result.channel_bits += coded[i].size() * 8;
        }
        const size_t coded_length = coded[n - 1].size();
        result.coded_length = static_cast<int>(coded_length);
        ModemSetup modem{setup.channel.modem, setup.channel.snr_db,
                         point_seed(setup.seed, batch, 3)};
        if (!run_modem(modem, on_air, received, result.error, stop)) {
            // Ctrl-C reaches the modem's programs too, which then fail.
            if (result.error == "interrupted" ||
                (stop != nullptr && stop->load(std::memory_order_relaxed))) {
                result.error.clear();
                result.interrupted = true;
            }
            break;
        }
        line.clear();
        deliveries.clear();
        for (const auto &r : received) {
            deliveries.push_back({line.size(), 1});
            line.add(r);
        }
        if (!link.receive(line, deliveries, coded_length, decoded, outcome, result.error))
            return;
        std::vector<bool> matched(n, false);
        uint64_t intact = 0, other = 0;
        for (const ptrdiff_t at : outcome) {
            if (at < 0)
                continue;
            const auto got = decoded[static_cast<size_t>(at)];
            bool exact = false;
            for (uint64_t i = 0; i < n && !exact; ++i)
                if (!matched[i] && got.size() == length &&
                    std::equal(got.begin(), got.end(), sent[i].begin())) {
                    matched[i] = exact = true;
                    ++intact;
                }
            if (!exact) {
                ++other;
                if (got.size() >= 4 && fcs_check(got.data(), static_cast<int32_t>(got.size())) == 1)
                    ++result.undetected;
            }
        }
        const uint64_t damaged = std::min(other, n - intact);
        result.frames += n;
        result.intact += intact;
        result.damaged += damaged;
        result.lost += n - intact - damaged;
        if (frames_done != nullptr)
            frames_done->fetch_add(n, std::memory_order_relaxed);
        if (setup.limits.damaged != 0 && result.damaged + result.lost >= setup.limits.damaged)
            break;
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
            result.interrupted = true;
            break;
        }
        if (setup.limits.seconds > 0 &&
            std::chrono::duration<double>(Clock::now() - start).count() >= setup.limits.seconds) {
            result.stopped_by_time = true;
            break;
        }
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

PointResult run_point(const PointSetup &setup, std::atomic<uint64_t> *frames_done,
                      const std::atomic<bool> *stop) {
    PointResult result;
    Link link;
    if (!link.open(setup, result.error))
        return result;
    if (setup.channel.kind == ChannelKind::Modem) {
        run_modem_point(setup, link, result, frames_done, stop);
        link.close(result);
        return result;
    }

    const size_t length = static_cast<size_t>(setup.length);
    Rng frame_rng(point_seed(setup.seed, 0, 1));
    // The frames of one call, one after another; a meter sees the first frame repeated.
    FrameList frames, coded, line, received;
    std::vector<Delivery> deliveries;
    std::vector<ptrdiff_t> outcome;
    std::vector<uint8_t> repeated(length);
    make_frame(frame_rng, repeated.data(), length);
    frames.add(repeated);

    Limits limits = setup.limits;
    if (setup.chain.meter) {
        // The meter counts 8 bits per received byte. Its counters are 64-bit and never wrap, but
        // the run keeps its bit total within the 32-bit signed range its window and log lines
        // were designed for, where every count reads as that design's would.
        const uint64_t most = std::numeric_limits<int32_t>::max() / (8 * length) - 1;
        if (limits.frames > most) {
            limits.frames = most;
            result.meter_capped = true;
        }
    }

    // The first frame goes alone: it tells the channel the code rate (the AWGN model needs it)
    // and the calls their size.
    if (!link.transmit(frames, coded, result.error) || coded.size() != 1) {
        if (result.error.empty())
            result.error = "the sender did not give one coded frame for one frame";
        link.close(result);
        return result;
    }
    const size_t coded_length = coded[0].size();
    result.coded_length = static_cast<int>(coded_length);
    auto channel =
        make_channel(setup.channel, result.code_rate(setup.length), point_seed(setup.seed, 0, 2));
    const uint64_t most_per_call = std::clamp<uint64_t>(
        BYTES_PER_CALL / std::max(coded_length, length), 1, MOST_FRAMES_PER_CALL);
    uint64_t per_call = setup.frames_per_call != 0 ? setup.frames_per_call
                                                   : std::min(FIRST_FRAMES_PER_CALL, most_per_call);

    HdlcSender sender;
    HdlcReceiver receiver(setup.deliver_partial, CODED_ROOM);
    // A length loss: each frame kept with (1 - q)^(its bytes on the line: in the KISS stream
    // for raw framing, line bits / 8 for HDLC).
    Rng loss_rng(point_seed(setup.seed, 0, 4));
    const double loss = setup.channel.loss_per_byte;
    auto length_lost = [&](std::span<const uint8_t> frame, uint64_t hdlc_bits) {
        if (loss <= 0)
            return false;
        const double bytes = hdlc_bits != 0 ? static_cast<double>(hdlc_bits) / 8
                                            : static_cast<double>(host::kiss_line_bytes(frame));
        return loss_rng.unit() > std::pow(1 - loss, bytes);
    };
    // A capture holding frames of the coded length gives each coded frame the fate of one.
    const LengthErrors *captured =
        setup.channel.frames ? setup.channel.frames->find(coded_length) : nullptr;
    result.replayed_by_frame = captured != nullptr;
    std::vector<uint8_t> bits;

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    for (uint64_t i = 0; i < limits.frames;) {
        const auto call_start = Clock::now();
        // No more frames in this call than may still be damaged before the damage limit, so
        // that the frames that run are those that one frame per call runs.
        uint64_t count = i == 0 ? 1 : std::min(per_call, limits.frames - i);
        if (limits.damaged != 0)
            count = std::min(count, limits.damaged - (result.damaged + result.lost));
        if (i != 0) {
            if (!setup.chain.meter) {
                frames.clear();
                for (uint64_t k = 0; k < count; ++k) {
                    make_frame(frame_rng, frames.begin_frame(length), length);
                    frames.end_frame(length);
                }
            } else if (frames.size() != count) {
                frames.clear();
                for (uint64_t k = 0; k < count; ++k)
                    frames.add(repeated);
            }
            if (!link.transmit(frames, coded, result.error))
                break;
        }

        line.clear();
        deliveries.assign(count, Delivery{});
        for (size_t k = 0; k < coded.size(); ++k) {
            const auto frame = coded[k];
            if (captured != nullptr) {
                result.channel_bits += frame.size() * 8;
                if (!FrameReplay::corrupt(*captured, loss_rng, frame.data(),
                                          result.channel_flips)) {
                    ++result.framing_lost;
                    continue;
                }
                deliveries[k] = {line.size(), 1};
                line.add(frame);
            } else if (setup.framing == Framing::Hdlc) {
                const uint64_t n = sender.encode(frame.data(), frame.size(), bits);
                result.channel_bits += n;
                result.channel_flips += channel->corrupt_bits(bits.data(), n);
                const size_t first = line.size();
                receiver.decode(bits.data(), n, line);
                receiver.closed_lengths().clear();
                if (length_lost(frame, n))
                    line.truncate(first);
                if (line.size() == first)
                    ++result.framing_lost;
                deliveries[k] = {first, line.size() - first};
            } else {
                result.channel_bits += frame.size() * 8;
                result.channel_flips += channel->corrupt(frame.data(), frame.size());
                if (length_lost(frame, 0)) {
                    ++result.framing_lost;
                    continue;
                }
                deliveries[k] = {line.size(), 1};
                line.add(frame);
            }
        }
        if (!link.receive(line, deliveries, coded_length, received, outcome, result.error))
            break;

        for (uint64_t k = 0; k < count; ++k) {
            ++result.frames;
            if (outcome[k] < 0) {
                ++result.lost;
                continue;
            }
            const auto got = received[static_cast<size_t>(outcome[k])];
            const auto sent = frames[k];
            bool exact = false;
            if (got.size() == length) {
                const uint64_t wrong = differing_bits(got.data(), sent.data(), length);
                result.residual_bits += length * 8;
                result.residual_bit_errors += wrong;
                exact = wrong == 0;
            }
            if (exact) {
                ++result.intact;
            } else {
                ++result.damaged;
                if (got.size() >= 4 && fcs_check(got.data(), static_cast<int32_t>(got.size())) == 1)
                    ++result.undetected;
            }
            const bool false_reference = link.measure(got, exact);
            result.meter_false_references += false_reference ? 1 : 0;
            if (!false_reference && link.reference_false())
                ++result.meter_false_reference_frames;
        }
        i += count;
        if (frames_done != nullptr)
            frames_done->fetch_add(count, std::memory_order_relaxed);
        if (limits.damaged != 0 && result.damaged + result.lost >= limits.damaged)
            break;
        platform::run_host_messages(0);
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
            result.interrupted = true;
            break;
        }
        const auto now = Clock::now();
        if (limits.seconds > 0 &&
            std::chrono::duration<double>(now - start).count() >= limits.seconds) {
            result.stopped_by_time = true;
            break;
        }
        if (setup.frames_per_call == 0 && count == per_call) {
            const double took = std::chrono::duration<double>(now - call_start).count();
            if (took < CALL_SECONDS / 2)
                per_call = std::min(2 * per_call, most_per_call);
            else if (took > 2 * CALL_SECONDS)
                per_call = std::max<uint64_t>(per_call / 2, 1);
        }
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.framing_non_octet = receiver.counts().non_octet;
    result.framing_aborts = receiver.counts().aborts;
    link.close(result);
    return result;
}

} // namespace kf::lab
