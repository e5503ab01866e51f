// The frame hook of the bit error statistics module, loaded from its shared library. One input
// is a sequence of frames of any length up to 64 KiB (raw, intact, damaged copies of the
// reference, repeats), negative and short lengths, and window commands. A model of the counters
// and the reference frame predicts every result and every refreshed field.
#include "fuzz_input.h"
#include "host/module_host.h"
#include "kfwin_host.h"
#include "resources/flipcount_dialog.h"
#include "test_util.h"

#include <bit>
#include <cstring>
#include <memory>

namespace kf::fuzz {
namespace {

constexpr int TOTAL_ID = KF_FLIPCOUNT_TOTAL_ID, ERRORS_ID = KF_FLIPCOUNT_ERRORS_ID,
              RATIO_ID = KF_FLIPCOUNT_RATIO_ID;
constexpr int RESET_COMMAND = KF_RESET_BUTTON_ID;
constexpr size_t REFERENCE_SIZE = 4096;
constexpr size_t MAX_FRAME = 64 * 1024;
constexpr size_t BYTE_BUDGET = 16u << 20;

struct Fixture {
    host::ModuleHost host{test::dist_path("flipcount.so")};
    platform::WindowHandle window = nullptr;
    Fixture() {
        host.init();
        window = host.statistics_window();
        check(window != nullptr, "statistics window created");
    }
};

Fixture *fixture = nullptr;

std::string field(int id) {
    std::string text;
    check(headless::control_text(fixture->window, id, text), "statistics field", id);
    return text;
}

class Run {
public:
    void normalise() {
        // An intact frame too long to be held as the reference leaves none.
        Bytes long_intact = with_fcs(Bytes(REFERENCE_SIZE - 1, 0x55));
        call(long_intact.data(), static_cast<int32_t>(long_intact.size()));
        platform::send_command(fixture->window, RESET_COMMAND);
        total_ = errors_ = 0;
        reference_.clear();
        refresh();
        check_fields();
    }

    void execute(OpReader &in) {
        for (int ops = 0; ops < 64 && !in.empty(); ++ops) {
            switch (in.u8() % 6) {
            case 0:
                frame(length_op(in, [&](size_t n) { return in.pattern(n); }));
                break;
            case 1:
                frame(length_op(in, [&](size_t n) {
                    return n < 2 ? in.take(n) : with_fcs(in.pattern(n - 2));
                }));
                break;
            case 2:
                damaged_copy(in);
                break;
            case 3:
                short_length(in.u8());
                break;
            case 4:
                command(in.u8() < 160 ? RESET_COMMAND : in.u24());
                break;
            case 5:
                for (unsigned k = in.u8() % 16 + 1; k > 0; --k)
                    frame(last_);
                break;
            }
            check_fields();
        }
    }

private:
    template <class Make> Bytes length_op(OpReader &in, Make make) {
        const uint8_t kind = in.u8();
        if (kind < 0xE0)
            return in.take(kind);
        return make(in.scaled_length(MAX_FRAME));
    }

    int32_t call(const uint8_t *data, int32_t length) {
        return fixture->host.info()->rx_frame_hook(data, length);
    }

    void frame(const Bytes &f) {
        if (f.size() > budget_)
            return;
        budget_ -= f.size();
        last_ = f;
        if (frame_intact(f.data(), f.size()))
            last_intact_ = f;
        // An exact-size heap copy, so that a read past the frame is caught.
        std::unique_ptr<uint8_t[]> data(new uint8_t[f.size()]);
        if (!f.empty())
            std::memcpy(data.get(), f.data(), f.size());
        const int32_t got = call(data.get(), static_cast<int32_t>(f.size()));
        check(got == expect(f), "frame hook result", got, static_cast<long long>(f.size()));
    }

    // The model: what the hook returns, with its counters and reference frame.
    int32_t expect(const Bytes &f) {
        const size_t n = f.size();
        if (n < 4)
            return 0; // not counted, no refresh
        total_ += 8 * static_cast<long long>(n);
        int32_t result = 0;
        if (frame_intact(f.data(), n)) {
            if (n <= REFERENCE_SIZE)
                reference_ = f;
            else
                reference_.clear();
            result = 1;
        } else if (!reference_.empty() && reference_.size() == n) {
            long long differing = 0;
            for (size_t i = 0; i < n; ++i)
                differing += std::popcount(static_cast<unsigned>(f[i] ^ reference_[i]));
            if (differing < 3 * static_cast<long long>(n))
                errors_ += differing;
        }
        refresh();
        return result;
    }

    // The last intact frame sent with bits flipped at chosen positions (a fresh frame while
    // there is none).
    void damaged_copy(OpReader &in) {
        const unsigned flips = in.u16();
        Prng rng(in.u16());
        Bytes fresh = in.pattern(in.u8() % 64);
        Bytes f = last_intact_.empty() ? std::move(fresh) : last_intact_;
        if (!f.empty())
            for (unsigned k = 0; k < flips % (3 * f.size() + 3); ++k) {
                const uint32_t bit = rng.next() % (8 * f.size());
                f[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
            }
        frame(f);
    }

    // Lengths below 4, negative ones included: nothing is read, counted or refreshed.
    void short_length(uint8_t v) {
        const int32_t length = v == 0xFF ? INT32_MIN : v < 0x80 ? -1 - v : v % 4;
        std::unique_ptr<uint8_t[]> data(new uint8_t[length > 0 ? length : 0]);
        for (int32_t i = 0; i < length; ++i)
            data[static_cast<size_t>(i)] = static_cast<uint8_t>(v + i);
        check(call(data.get(), length) == 0, "short frame result", length);
    }

    void command(uint32_t wparam) {
        platform::send_command(fixture->window, wparam);
        if (wparam == RESET_COMMAND) {
            total_ = errors_ = 0;
            refresh();
        }
    }

    void refresh() {
        shown_total_ = std::to_string(total_);
        shown_errors_ = std::to_string(errors_);
        const double ratio = total_ == 0 ? 0.0
                             : errors_ == 0
                                 ? 1.0 / static_cast<double>(total_)
                                 : static_cast<double>(errors_) / static_cast<double>(total_);
        char text[32];
        std::snprintf(text, sizeof text, "%6.1le", ratio);
        shown_ratio_ = text;
    }

    void check_fields() const {
        check(field(TOTAL_ID) == shown_total_, "total field", total_);
        check(field(ERRORS_ID) == shown_errors_, "errors field", errors_);
        check(field(RATIO_ID) == shown_ratio_, "ratio field", errors_, total_);
    }

    long long total_ = 0, errors_ = 0;
    Bytes reference_;
    Bytes last_;
    Bytes last_intact_;
    std::string shown_total_, shown_errors_, shown_ratio_;
    size_t budget_ = BYTE_BUDGET;
};

} // namespace
} // namespace kf::fuzz

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    kf::fuzz::fixture = new kf::fuzz::Fixture();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    kf::fuzz::Run run;
    run.normalise();
    kf::fuzz::OpReader in(data, size);
    run.execute(in);
    return 0;
}
