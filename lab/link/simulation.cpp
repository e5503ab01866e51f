#include "lab/link/simulation.h"
#include "host/fecweave_depth.h"

#include "host_window.h"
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

// Room for any coded frame and its escaped form.
constexpr size_t CODED_ROOM = 3 * 8192;

std::optional<int64_t> parse_count(const std::string &text) {
    char *end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0')
        return std::nullopt;
    return v;
}

// The stations of one point and the buffers the frames pass through, allocated once.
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
        stream_.resize(kiss_escaped_room(CODED_ROOM));
        coded_.resize(CODED_ROOM);
        received_.resize(CODED_ROOM);
        return true;
    }

    // Codes the frame; false when the sender did not give exactly one frame.
    bool transmit(const uint8_t *frame, size_t length) {
        if (!sender_) {
            std::memcpy(coded_.data(), frame, length);
            coded_length_ = length;
            return true;
        }
        const size_t n = kiss_escape(frame, length, stream_.data());
        int32_t out_len = 0;
        const uint8_t *out = sender_->tx(stream_.data(), static_cast<int32_t>(n), out_len);
        const KissScan scan = kiss_unescape_first(out, static_cast<size_t>(out_len), coded_.data());
        coded_length_ = scan.first_length;
        return scan.frames == 1;
    }

    // Decodes the frames the line delivered; false when no frame came out.
    bool receive(const std::vector<std::span<const uint8_t>> &frames) {
        if (frames.empty())
            return false;
        if (!receiver_) {
            received_length_ = std::min(frames.front().size(), received_.size());
            std::memcpy(received_.data(), frames.front().data(), received_length_);
            return true;
        }
        size_t room = 0;
        for (const auto &f : frames)
            room += kiss_escaped_room(f.size());
        if (stream_.size() < room)
            stream_.resize(room);
        size_t n = 0;
        for (const auto &f : frames)
            n += kiss_escape(f.data(), f.size(), stream_.data() + n);
        int32_t out_len = 0;
        const uint8_t *out = receiver_->rx(stream_.data(), static_cast<int32_t>(n), out_len);
        const KissScan scan =
            kiss_unescape_first(out, static_cast<size_t>(out_len), received_.data());
        received_length_ = scan.first_length;
        return scan.frames >= 1;
    }

    // Hands the received frame to the meter. Once the meter holds its first reference frame
    // its counters are reset, as an operator does when the test starts, so that the frames
    // before it (counted without a reference to compare them with) do not dilute the ratio.
    // Returns true when the meter took a damaged frame (one passing its FCS) as its reference.
    bool measure(bool exact) {
        if (!meter_)
            return false;
        const int32_t intact =
            meter_->frame(received_.data(), static_cast<int32_t>(received_length_));
        if (intact == 1 && !meter_reset_)
            meter_reset_ = meter_->press_reset();
        return intact == 1 && !exact;
    }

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

    uint8_t *coded() { return coded_.data(); }
    const uint8_t *coded() const { return coded_.data(); }
    size_t coded_length() const { return coded_length_; }
    const uint8_t *received() const { return received_.data(); }
    size_t received_length() const { return received_length_; }

private:
    std::unique_ptr<host::ModuleHost> sender_, receiver_, meter_;
    std::vector<uint8_t> stream_, coded_, received_;
    size_t coded_length_ = 0;
    size_t received_length_ = 0;
    bool meter_reset_ = false;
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

// A point over a software modem: frames coded one by one, sent through the modem a batch at a
// time, and every frame it hands back decoded. A received frame that equals a sent one of the
// batch counts that sent frame intact (once); the other frames the receiver gave count as
// damaged, up to the number of sent frames not intact, and the rest as lost.
void run_modem_point(const PointSetup &setup, Link &link, PointResult &result,
                     std::atomic<uint64_t> *frames_done, const std::atomic<bool> *stop) {
    const size_t length = static_cast<size_t>(setup.length);
    Rng frame_rng(point_seed(setup.seed, 0, 1));
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    std::vector<std::vector<uint8_t>> sent, coded, received;
    std::vector<uint8_t> frame(length);
    for (uint64_t batch = 0; result.frames < setup.limits.frames; ++batch) {
        const uint64_t n = std::min(MODEM_BATCH, setup.limits.frames - result.frames);
        sent.clear();
        coded.clear();
        for (uint64_t i = 0; i < n; ++i) {
            make_frame(frame_rng, frame.data(), length);
            if (!link.transmit(frame.data(), length)) {
                result.error = "the sender did not give one coded frame for one frame";
                return;
            }
            sent.push_back(frame);
            coded.emplace_back(link.coded(), link.coded() + link.coded_length());
            result.coded_length = static_cast<int>(link.coded_length());
            result.channel_bits += link.coded_length() * 8;
        }
        ModemSetup modem{setup.channel.modem, setup.channel.snr_db,
                         point_seed(setup.seed, batch, 3)};
        if (!run_modem(modem, coded, received, result.error, stop)) {
            // Ctrl-C reaches the modem's programs too, which then fail.
            if (result.error == "interrupted" ||
                (stop != nullptr && stop->load(std::memory_order_relaxed))) {
                result.error.clear();
                result.interrupted = true;
            }
            break;
        }
        std::vector<bool> matched(n, false);
        uint64_t intact = 0, other = 0;
        for (const auto &r : received) {
            if (!link.receive({std::span<const uint8_t>(r)}))
                continue;
            const std::span<const uint8_t> got(link.received(), link.received_length());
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
    std::vector<uint8_t> frame(length);
    make_frame(frame_rng, frame.data(), length); // a meter sees this one frame repeated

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

    // The first frame tells the channel the code rate (the AWGN model needs it).
    if (!link.transmit(frame.data(), length)) {
        result.error = "the sender did not give one coded frame for one frame";
        link.close(result);
        return result;
    }
    result.coded_length = static_cast<int>(link.coded_length());
    auto channel =
        make_channel(setup.channel, result.code_rate(setup.length), point_seed(setup.seed, 0, 2));

    HdlcSender sender;
    HdlcReceiver receiver(setup.deliver_partial, CODED_ROOM);
    // A length loss: each frame kept with (1 - q)^(its bytes on the line: in the KISS stream
    // for raw framing, line bits / 8 for HDLC).
    Rng loss_rng(point_seed(setup.seed, 0, 4));
    const double loss = setup.channel.loss_per_byte;
    auto length_lost = [&](uint64_t hdlc_bits) {
        if (loss <= 0)
            return false;
        double bytes = static_cast<double>(hdlc_bits) / 8;
        if (hdlc_bits == 0) {
            bytes = 1; // the closing FEND
            for (size_t i = 0; i < link.coded_length(); ++i)
                bytes += link.coded()[i] == FEND || link.coded()[i] == FESC ? 2 : 1;
        }
        return loss_rng.unit() > std::pow(1 - loss, bytes);
    };
    std::vector<uint8_t> line;
    std::vector<std::vector<uint8_t>> delivered;
    std::vector<std::span<const uint8_t>> views;

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    constexpr uint64_t CHECK_EVERY = 256;
    uint64_t reported = 0;
    for (uint64_t i = 0; i < limits.frames; ++i) {
        ++result.frames;
        const bool sent = i == 0 || [&] {
            if (!setup.chain.meter)
                make_frame(frame_rng, frame.data(), length);
            return link.transmit(frame.data(), length);
        }();
        delivered.clear();
        views.clear();
        if (sent) {
            if (setup.framing == Framing::Hdlc) {
                const uint64_t bits = sender.encode(link.coded(), link.coded_length(), line);
                result.channel_bits += bits;
                result.channel_flips += channel->corrupt_bits(line.data(), bits);
                receiver.decode(line.data(), bits, delivered);
                if (length_lost(bits))
                    delivered.clear();
                if (delivered.empty())
                    ++result.framing_lost;
                for (const auto &f : delivered)
                    views.emplace_back(f);
            } else {
                result.channel_bits += link.coded_length() * 8;
                result.channel_flips += channel->corrupt(link.coded(), link.coded_length());
                if (length_lost(0))
                    ++result.framing_lost;
                else
                    views.emplace_back(link.coded(), link.coded_length());
            }
        }
        if (!sent || !link.receive(views)) {
            ++result.lost;
        } else {
            const size_t n = link.received_length();
            bool exact = false;
            if (n == length) {
                const uint64_t wrong = differing_bits(link.received(), frame.data(), length);
                result.residual_bits += length * 8;
                result.residual_bit_errors += wrong;
                exact = wrong == 0;
            }
            if (exact) {
                ++result.intact;
            } else {
                ++result.damaged;
                if (n >= 4 && fcs_check(link.received(), static_cast<int32_t>(n)) == 1)
                    ++result.undetected;
            }
            result.meter_false_references += link.measure(exact) ? 1 : 0;
        }
        if (limits.damaged != 0 && result.damaged + result.lost >= limits.damaged)
            break;
        if ((i + 1) % CHECK_EVERY == 0) {
            if (frames_done != nullptr) {
                frames_done->fetch_add(CHECK_EVERY, std::memory_order_relaxed);
                reported += CHECK_EVERY;
            }
            platform::run_host_messages(0);
            if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
                result.interrupted = true;
                break;
            }
            if (limits.seconds > 0 &&
                std::chrono::duration<double>(Clock::now() - start).count() >= limits.seconds) {
                result.stopped_by_time = true;
                break;
            }
        }
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.framing_non_octet = receiver.counts().non_octet;
    result.framing_aborts = receiver.counts().aborts;
    if (frames_done != nullptr)
        frames_done->fetch_add(result.frames - reported, std::memory_order_relaxed);
    link.close(result);
    return result;
}

} // namespace kf::lab
