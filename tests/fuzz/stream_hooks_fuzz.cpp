// The stream hooks of one plug-in module, loaded from its shared library and driven through its
// exports and the headless window layer. One input is a sequence of operations: transmit and
// receive chunks of any size up to 1 MiB, whole frames, loop-backs of the last transmit output
// (clean or with correctable damage), depth texts, window commands, clock steps, calls with
// negative lengths and timers that cannot be created.
//
// The build names the module: KF_FUZZ_MODULE (file under the dist directory), KF_FUZZ_RS_T
// (0 for triple repetition), KF_FUZZ_INTERLEAVED and KF_FUZZ_COUNTER_IDS (the two counters' control
// ids).
#include "fuzz_input.h"
#include "host/module_host.h"
#include "kfwin_host.h"
#include "resources/fecplain_dialog.h"
#include "resources/fecweave_dialog.h"
#include "test_util.h"

#include <cstring>
#include <memory>

namespace kf::fuzz {
namespace {

constexpr int RS_T = KF_FUZZ_RS_T;
constexpr bool REPETITION = RS_T == 0;
constexpr bool INTERLEAVED = KF_FUZZ_INTERLEAVED;
constexpr int COUNTER_IDS[2] = {KF_FUZZ_COUNTER_IDS};
constexpr int DEPTH_CONTROL = KF_FECWEAVE_DEPTH_ID;
constexpr int RESET_COMMAND = KF_RESET_BUTTON_ID;
constexpr uint32_t IDLE_MS = 1000;
// Coded length of a two-byte frame: shorter received frames are dropped.
constexpr size_t RX_MIN = REPETITION ? 0 : (RS_T == 2 ? 4 : 3);
// Bytes through the hooks per input: at most one chunk near 1 MiB, a few seconds at worst.
constexpr size_t BYTE_BUDGET = (1u << 20) + (1u << 19);

// Coded length of an n-byte frame.
size_t coded_length(size_t n) {
    if constexpr (REPETITION)
        return 3 * n;
    const size_t data = 15 - 2 * static_cast<size_t>(RS_T);
    return n + static_cast<size_t>(RS_T) * ((2 * n + data - 1) / data);
}

struct Fixture {
    host::ModuleHost host{test::dist_path(KF_FUZZ_MODULE)};
    platform::WindowHandle window = nullptr;
    std::unique_ptr<RsReference> rs;
    Fixture() {
        host.init();
        window = host.statistics_window();
        check(REPETITION || window != nullptr, "statistics window created");
        if constexpr (!REPETITION)
            rs = std::make_unique<RsReference>(RS_T);
    }
};

Fixture *fixture = nullptr;

class Run {
public:
    explicit Run(Fixture &f) : f_(f) {}

    // Brings the module to the state of a fresh load, as far as its hooks and window can.
    void normalise() {
        headless::advance_clock(2 * IDLE_MS); // an abandoned receive frame is dropped
        call(true, Bytes{FEND, FEND});
        call(false, Bytes{FEND, FEND});
        // A timer failure left pending by an earlier input is used up by arming one timer.
        call(false, Bytes{0x41});
        call(false, Bytes{FEND});
        headless::advance_clock(2 * IDLE_MS);
        check(headless::pending_timers() == 0, "no timer left after normalising");
        if constexpr (!REPETITION)
            platform::send_command(f_.window, RESET_COMMAND);
        if constexpr (INTERLEAVED)
            headless::type_control_text(f_.window, DEPTH_CONTROL, "0");
        tx_ = StreamModel{true, 0};
        rx_ = StreamModel{false, RX_MIN};
        depth_text_ = "0";
        corrected_ = missed_ = 0;
        timer_armed_ = false;
        fail_next_timer_ = false;
        since_rx_ = 0;
        last_sent_.clear();
        last_out_size_ = 0;
    }

    void execute(OpReader &in) {
        for (int ops = 0; ops < 64 && !in.empty(); ++ops) {
            switch (in.u8() % 11) {
            case 0:
                transmit(in.chunk());
                break;
            case 1:
                receive(in.chunk(), nullptr);
                break;
            case 2:
                transmit(frame_op(in));
                break;
            case 3:
                receive(frame_op(in), nullptr);
                break;
            case 4:
                loop_back(in, false);
                break;
            case 5:
                loop_back(in, true);
                break;
            case 6:
                depth_op(in);
                break;
            case 7:
                command_op(static_cast<platform::WParam>(in.u8() < 128 ? RESET_COMMAND : in.u24()));
                break;
            case 8:
                clock_op(in.u8() < 128 ? in.u8() * 8u : in.u16() * 4u);
                break;
            case 9:
                negative_length(in);
                break;
            case 10:
                headless::fail_next_timer();
                fail_next_timer_ = true;
                break;
            }
            check_window_and_timer();
        }
    }

private:
    // One whole frame: any length up to past the frame limit, optionally with an intact check
    // sequence, escaped, with or without its opening and closing FEND.
    Bytes frame_op(OpReader &in) {
        const uint8_t flags = in.u8();
        size_t n = in.u16() % 9000;
        Bytes payload = in.pattern(n);
        if ((flags & 1) && n >= 2) {
            payload.resize(n - 2);
            payload = with_fcs(payload);
        }
        Bytes out;
        escape_into(out, payload);
        if (flags & 2)
            out.erase(out.begin());
        if (flags & 4)
            out.pop_back();
        return out;
    }

    Bytes tx_transform(const Bytes &frame, Bytes *codewords) const {
        if constexpr (REPETITION) {
            return reference_triple_encode(frame);
        } else {
            Bytes coded = f_.rs->encode(split_nibbles(frame));
            if (codewords != nullptr)
                *codewords = coded;
            return merge_nibbles(reference_interleave(coded, depth()));
        }
    }

    unsigned depth() const { return INTERLEAVED ? reference_depth(depth_text_) : 0; }

    // Calls a hook; returns the output bytes after checking the length it reported.
    Bytes call(bool transmit, const Bytes &chunk) {
        const PluginDescriptor *d = f_.host.info();
        // An exact-size heap copy, so that a read past the chunk is caught.
        std::unique_ptr<uint8_t[]> data(new uint8_t[chunk.size()]);
        if (!chunk.empty())
            std::memcpy(data.get(), chunk.data(), chunk.size());
        int32_t length = static_cast<int32_t>(chunk.size());
        const uint8_t *out =
            (transmit ? d->tx_stream_hook : d->rx_stream_hook)(data.get(), &length);
        check(out != nullptr && length >= 0, "hook output", length);
        return Bytes(out, out + length);
    }

    void transmit(const Bytes &chunk) {
        if (!spend(chunk.size()))
            return;
        const std::vector<Bytes> frames = tx_.consume(chunk.data(), chunk.size());
        Bytes expected;
        std::vector<Sent> sent;
        for (const Bytes &frame : frames) {
            Sent s{frame, {}, depth()};
            escape_into(expected, tx_transform(frame, &s.codewords));
            sent.push_back(std::move(s));
        }
        const Bytes out = call(true, chunk);
        size_t at = 0;
        for (const Bytes &frame : frames)
            unescape_frame(out, at, coded_length(frame.size()));
        check(at == out.size(), "transmit output holds only the coded frames",
              static_cast<long long>(at), static_cast<long long>(out.size()));
        check(out.size() == expected.size(), "transmit output length",
              static_cast<long long>(out.size()), static_cast<long long>(expected.size()));
        check(out == expected, "transmit output bytes");
        last_sent_ = std::move(sent);
        last_out_size_ = out.size();
    }

    // Reads one escaped frame of the receive output from position `at`.
    static Bytes unescape_frame(const Bytes &out, size_t &at, size_t length) {
        check(at < out.size() && out[at] == FEND, "output frame opens with FEND",
              static_cast<long long>(at));
        ++at;
        Bytes frame;
        while (frame.size() < length) {
            check(at < out.size(), "output frame complete", static_cast<long long>(length));
            const uint8_t b = out[at++];
            check(b != FEND, "no FEND inside an output frame");
            if (b == FESC) {
                check(at < out.size() && (out[at] == TFEND || out[at] == TFESC),
                      "escape in output");
                frame.push_back(out[at++] == TFEND ? FEND : FESC);
            } else {
                frame.push_back(b);
            }
        }
        check(at < out.size() && out[at] == FEND, "output frame closes with FEND",
              static_cast<long long>(length));
        ++at;
        return frame;
    }

    // A receive call; returns the frames it output. With `exact`, every non-empty output frame
    // must equal the next of those frames, and all of them must come out.
    std::vector<Bytes> receive(const Bytes &chunk, const std::vector<Bytes> *exact) {
        if (!spend(chunk.size()))
            return {};
        const std::vector<Bytes> held = rx_.consume(chunk.data(), chunk.size());
        after_receive_call();
        const Bytes out = call(false, chunk);
        std::vector<Bytes> frames;
        size_t at = 0;
        for (const Bytes &frame : held) {
            if constexpr (REPETITION) {
                const Bytes expected = reference_triple_decode(frame);
                const Bytes got = unescape_frame(out, at, expected.size());
                check(got == expected, "majority decoding");
                frames.push_back(got);
            } else {
                const Bytes nibbles = reference_deinterleave(split_nibbles(frame), depth());
                const DecodeExpectation e = expect_decode(*f_.rs, nibbles.data(), nibbles.size());
                const size_t length = e.data / 2;
                const Bytes got = unescape_frame(out, at, length);
                const Bytes got_nibbles = split_nibbles(got);
                for (size_t i = 0; i < got_nibbles.size(); ++i)
                    check(e.known[i] == 0xFF || e.known[i] == got_nibbles[i],
                          "undamaged codeword passes unchanged", static_cast<long long>(i));
                if (e.errors_seen) {
                    if (length >= 4 && frame_intact(got.data(), got.size()))
                        ++corrected_;
                    else
                        ++missed_;
                }
                frames.push_back(got);
            }
        }
        check(at == out.size(), "receive output holds only the completed frames",
              static_cast<long long>(at), static_cast<long long>(out.size()));
        if (exact != nullptr) {
            size_t k = 0;
            for (const Bytes &frame : frames) {
                if (frame.empty())
                    continue;
                check(k < exact->size() && frame == (*exact)[k], "loop-back frame byte-exact",
                      static_cast<long long>(k));
                ++k;
            }
            check(k == exact->size(), "every looped-back frame came out", static_cast<long long>(k),
                  static_cast<long long>(exact->size()));
        }
        return frames;
    }

    // The receive call's timer: the pending one is stopped, a new one armed while part of a
    // frame is held (unless the platform fails to create it).
    void after_receive_call() {
        timer_armed_ = false;
        since_rx_ = 0;
        if (!rx_.frame.empty()) {
            timer_armed_ = !fail_next_timer_;
            fail_next_timer_ = false;
        }
    }

    // The last transmit output back into the receive hook, whole or in pieces, as sent or with
    // damage that the code repairs: at most RS_T nibbles per codeword, or one bit per group of
    // three repeated bits.
    void loop_back(OpReader &in, bool damage) {
        const size_t piece = in.u8();
        Prng rng(in.u16());
        if (last_out_size_ > budget_)
            return;
        const bool exact = rx_.clean();
        Bytes stream;
        std::vector<Bytes> expected;
        bool fits = true;
        for (const Sent &s : last_sent_) {
            Bytes coded;
            if constexpr (REPETITION) {
                coded = reference_triple_encode(s.frame);
                if (damage)
                    for (size_t j = 0; j < 8 * s.frame.size(); ++j)
                        if (const unsigned r = rng.next() % 4; r < 3)
                            coded[(3 * j + r) / 8] ^= static_cast<uint8_t>(1u << ((3 * j + r) % 8));
            } else {
                Bytes words = s.codewords;
                if (damage)
                    for (size_t start = 0; start < words.size(); start += 15) {
                        const size_t b = std::min<size_t>(15, words.size() - start);
                        const unsigned errors = rng.next() % (RS_T + 1);
                        std::vector<size_t> used;
                        for (unsigned e = 0; e < errors; ++e) {
                            const size_t pos = start + rng.next() % b;
                            if (std::find(used.begin(), used.end(), pos) != used.end())
                                continue;
                            used.push_back(pos);
                            words[pos] ^= static_cast<uint8_t>(1 + rng.next() % 15);
                        }
                    }
                coded = merge_nibbles(reference_interleave(words, s.depth));
                fits = fits && s.depth == depth();
            }
            fits = fits && coded.size() <= FRAME_LIMIT;
            if (coded.size() >= std::max<size_t>(RX_MIN, 1))
                expected.push_back(s.frame);
            escape_into(stream, coded);
        }
        if (stream.size() > budget_)
            return;
        const bool check_exact = exact && fits;
        if (piece == 0) {
            receive(stream, check_exact ? &expected : nullptr);
            return;
        }
        std::vector<Bytes> frames;
        for (size_t at = 0; at < stream.size(); at += piece) {
            const Bytes part(stream.begin() + static_cast<long>(at),
                             stream.begin() +
                                 static_cast<long>(std::min(stream.size(), at + piece)));
            for (Bytes &frame : receive(part, nullptr))
                if (!frame.empty())
                    frames.push_back(std::move(frame));
        }
        if (check_exact)
            check(frames == expected, "loop-back in pieces byte-exact",
                  static_cast<long long>(frames.size()), static_cast<long long>(expected.size()));
    }

    void depth_op(OpReader &in) {
        if constexpr (!INTERLEAVED) {
            (void)in.u8();
            return;
        }
        const Bytes text = in.take(in.u8() % 40);
        depth_text_.assign(text.begin(), text.end());
        check(headless::type_control_text(f_.window, DEPTH_CONTROL, depth_text_), "depth field");
    }

    void command_op(platform::WParam command) {
        if constexpr (REPETITION)
            return;
        platform::send_command(f_.window, command);
        if (command == RESET_COMMAND)
            corrected_ = missed_ = 0;
    }

    void clock_op(uint32_t ms) {
        headless::advance_clock(ms);
        since_rx_ += ms;
        if (timer_armed_ && since_rx_ >= IDLE_MS) {
            timer_armed_ = false;
            rx_.escape = false;
            rx_.frame.clear();
        }
    }

    // A negative length consumes nothing and outputs nothing; on the receive side the call
    // still restarts the idle timer and refreshes the window.
    void negative_length(OpReader &in) {
        const bool transmit = in.u8() & 1;
        const uint8_t v = in.u8();
        int32_t length = v == 0xFF ? INT32_MIN : -1 - static_cast<int32_t>(v);
        std::unique_ptr<uint8_t[]> nothing(new uint8_t[0]);
        const PluginDescriptor *d = f_.host.info();
        if (!transmit)
            after_receive_call();
        const uint8_t *out =
            (transmit ? d->tx_stream_hook : d->rx_stream_hook)(nothing.get(), &length);
        check(out != nullptr && length == 0, "negative length gives no output", length);
    }

    void check_window_and_timer() const {
        check(headless::pending_timers() == (timer_armed_ ? 1 : 0), "idle timer pending",
              headless::pending_timers(), timer_armed_);
        if constexpr (REPETITION)
            return;
        const long long counts[2] = {corrected_, missed_};
        for (int i = 0; i < 2; ++i) {
            std::string text;
            check(headless::control_text(f_.window, COUNTER_IDS[i], text), "counter field");
            check(text == std::to_string(counts[i]), "counter field shows the count", counts[i],
                  std::atoll(text.c_str()));
        }
    }

    bool spend(size_t bytes) {
        if (bytes > budget_)
            return false;
        budget_ -= bytes;
        return true;
    }

    struct Sent {
        Bytes frame;
        Bytes codewords; // coded nibbles before interleaving
        unsigned depth;
    };

    Fixture &f_;
    StreamModel tx_{true, 0};
    StreamModel rx_{false, RX_MIN};
    std::string depth_text_ = "0";
    long long corrected_ = 0, missed_ = 0;
    bool timer_armed_ = false;
    bool fail_next_timer_ = false;
    uint64_t since_rx_ = 0;
    std::vector<Sent> last_sent_;
    size_t last_out_size_ = 0; // bytes of the last transmit output
    size_t budget_ = BYTE_BUDGET;
};

} // namespace
} // namespace kf::fuzz

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    kf::fuzz::fixture = new kf::fuzz::Fixture();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    kf::fuzz::Run run(*kf::fuzz::fixture);
    run.normalise();
    kf::fuzz::OpReader in(data, size);
    run.execute(in);
    return 0;
}
