#include "lab/channel/hdlc.h"

#include <bit>
#include <cstring>

namespace kf::lab {
namespace {

// Words are moved to and from the byte buffers as they lie in memory.
static_assert(std::endian::native == std::endian::little);

constexpr uint8_t FLAG = 0x7E;
// Bits taken at a time: with the bits before them they fill less than a word.
constexpr unsigned CHUNK_BITS = 56;

constexpr uint64_t low_bits(unsigned count) {
    return count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
}

// Up to 8 bytes from `p`, the first lowest.
uint64_t load(const uint8_t *p, size_t bytes) {
    uint64_t v = 0;
    if (bytes == 8)
        std::memcpy(&v, p, 8);
    else
        std::memcpy(&v, p, bytes);
    return v;
}

// Each bit of the result: the parity of the bits of `x` up to it.
constexpr uint64_t running_parity(uint64_t x) {
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
}

// Stuffed bits in, NRZI-coded line bits out a word at a time: a 0 changes the line level.
// Without branches on the bit counts, which follow the data.
class LineWriter {
public:
    LineWriter(uint8_t *out, bool level)
        : out_(out), start_(out), inverted_(level ? ~uint64_t{0} : 0) {}

    // `count` (at most 63) bits from the lowest of `bits`, 0 above them.
    void put(uint64_t bits, unsigned count) {
        acc_ |= bits << held_;
        const unsigned total = held_ + count;
        const unsigned full = total >> 6;
        const uint64_t filled = uint64_t{0} - full; // all ones when a word is full
        // The word is written whether full or not; a full one moves the end past it.
        const uint64_t parity = running_parity(~acc_);
        const uint64_t line = parity ^ inverted_;
        std::memcpy(out_, &line, 8);
        out_ += full * 8;
        inverted_ ^= filled & (uint64_t{0} - (parity >> 63));
        acc_ ^= filled & (acc_ ^ ((bits >> 1) >> (63 - held_)));
        held_ = total & 63;
    }
    // Writes the last bits (0 above them); returns the number of line bits.
    uint64_t finish() {
        const uint64_t count = static_cast<uint64_t>(out_ - start_) * 8 + held_;
        if (held_ > 0) {
            const uint64_t line = (running_parity(~acc_) ^ inverted_) & low_bits(held_);
            inverted_ = ((line >> (held_ - 1)) & 1) != 0 ? ~uint64_t{0} : 0;
            std::memcpy(out_, &line, 8);
        }
        return count;
    }
    bool level() const { return inverted_ != 0; }

private:
    uint8_t *out_;
    const uint8_t *start_;
    uint64_t inverted_; // the line level before the bits held, as a mask
    uint64_t acc_ = 0;
    unsigned held_ = 0;
};

// `bits` with a 0 put in after each bit that `after` marks (at most one); 0 leaves it as it is.
constexpr uint64_t stuff_after(uint64_t bits, uint64_t after) {
    const uint64_t keep = (after << 1) - 1;
    return (bits & keep) | ((bits & ~keep) << 1);
}

// `bits` without the bit that `at` marks (at most one); 0 leaves it as it is.
constexpr uint64_t drop_at(uint64_t bits, uint64_t at) {
    const uint64_t keep = at - 1;
    return (bits & keep) | ((bits >> 1) & ~keep);
}

} // namespace

bool parse_framing(const std::string &text, Framing &framing) {
    if (text == "raw")
        framing = Framing::Raw;
    else if (text == "hdlc")
        framing = Framing::Hdlc;
    else
        return false;
    return true;
}

const char *framing_name(Framing framing) {
    return framing == Framing::Hdlc ? "hdlc" : "raw";
}

uint64_t HdlcSender::encode(const uint8_t *frame, size_t length, std::vector<uint8_t> &line) {
    // Two flags and at most one stuffed 0 per five data bits, in whole words.
    const uint64_t most_bits = 16 + uint64_t{length} * 8 + uint64_t{length} * 8 / 5;
    line.resize(static_cast<size_t>(most_bits / 64 + 1) * 8);
    LineWriter out(line.data(), level_);
    out.put(FLAG, 8);
    // Ones in a row at the end of the bits sent (0 to 4), as the top of four bits before the
    // window's data: a 0 is stuffed where a window bit ends five ones.
    unsigned ones = 0;
    for (size_t i = 0; i < length;) {
        const size_t bytes = std::min<size_t>(CHUNK_BITS / 8, length - i);
        const unsigned n = static_cast<unsigned>(bytes) * 8;
        const uint64_t data = load(frame + i, i + 8 <= length ? 8 : bytes) & low_bits(n);
        i += bytes;
        const uint64_t history = (0xFu << (4 - ones)) & 0xF;
        const uint64_t w = (data << 4) | history;
        const uint64_t two = w & (w << 1);
        const uint64_t fives = two & (two << 2) & (w << 4); // window bits that end five ones
        // The next five ones in a row begin after a stuffed 0: the first two places to stuff,
        // and whether there are more.
        const uint64_t first = fives & -fives;
        const uint64_t after_first = fives & ~((first << 5) - 1);
        const uint64_t second = after_first & -after_first;
        const uint64_t more = after_first & ~((second << 5) - 1);
        // The ones at the end of the data, when a 0 of the data comes before them: a 0 is
        // stuffed after every fifth, and what came before this data does not count.
        const unsigned trailing = static_cast<unsigned>(std::countl_one(data << (64 - n)));
        if (more == 0 && trailing < n) [[likely]] {
            const uint64_t bits = stuff_after(stuff_after(data, second >> 4), first >> 4);
            out.put(bits, n + (first != 0) + (second != 0));
            ones = trailing % 5;
            continue;
        }
        unsigned from = 4; // the next window bit to send
        for (uint64_t places = fives; places != 0;) {
            const unsigned at = static_cast<unsigned>(std::countr_zero(places));
            out.put((w >> from) & low_bits(at + 1 - from), at + 2 - from); // and a 0
            from = at + 1;
            places &= at + 5 < 64 ? ~uint64_t{0} << (at + 5) : 0;
        }
        const unsigned end = 4 + n;
        out.put(w >> from, end - from);
        // The ones at the window's top after the last stuffed 0.
        ones = std::min(static_cast<unsigned>(std::countl_one(w << (64 - end))), end - from);
    }
    out.put(FLAG, 8);
    const uint64_t count = out.finish();
    line.resize(static_cast<size_t>((count + 7) / 8));
    level_ = out.level();
    return count;
}

std::span<const uint8_t> HdlcReceiver::close_frame(size_t end) {
    if (end == 0)
        return {}; // flags back to back
    ++counts_.frames;
    closed_lengths_.push_back(end);
    if (end % 8 != 0 && !deliver_partial_) {
        ++counts_.non_octet;
        return {};
    }
    const size_t bytes = end / 8;
    if (bytes == 0)
        return {};
    ++counts_.delivered;
    return {reinterpret_cast<const uint8_t *>(words_.data()), bytes};
}

namespace {

// The places in a window of data bits (the last seven bits before the new ones, then the new
// ones from bit 7) where something other than a data bit ends: a 0 after exactly five ones
// (stuffing, dropped), a 0 after exactly six (the end of a flag) and a seventh one (an abort).
struct Marks {
    uint64_t stuffing, flags, aborts;

    Marks(uint64_t w, unsigned count) {
        const uint64_t two = w & (w << 1);
        const uint64_t four = two & (two << 2);
        const uint64_t six = four & (two << 4); // window bits that end six ones or more
        const uint64_t window = low_bits(7 + count) & ~low_bits(7);
        const uint64_t zeros = ~w & window;
        stuffing = zeros & ((four & (w << 4)) << 1) & ~(w << 6);
        flags = zeros & (six << 1) & ~(w << 7);
        aborts = six & (w << 6) & ~(w << 7) & window;
    }
};

} // namespace

// Inside a frame the frame closes at a flag before the flag's 0 and six ones and is dropped at
// an abort; while hunting only flags count. A frame that grows past the limit with the closing
// flag's bits is overlong.
template <typename Deliver>
void HdlcReceiver::take_marked(uint64_t w, unsigned count, Deliver &deliver) {
    const Marks marks(w, count);
    const uint64_t events = marks.stuffing | marks.flags | marks.aborts;
    const size_t most = max_bits_ + 7;
    const unsigned end = 7 + count;
    unsigned at = 7; // the next window bit to take
    while (at < end) {
        if (!in_frame_) {
            const uint64_t next = marks.flags & (~uint64_t{0} << at);
            if (next == 0)
                break;
            at = static_cast<unsigned>(std::countr_zero(next)) + 1;
            in_frame_ = true;
            clear_bits();
            continue;
        }
        const uint64_t next = events & (~uint64_t{0} << at);
        const unsigned event = next != 0 ? static_cast<unsigned>(std::countr_zero(next)) : end;
        const unsigned plain = event - at;
        if (collected_ + plain > most) {
            at += static_cast<unsigned>(most + 1 - collected_);
            ++counts_.overlong;
            in_frame_ = false;
            clear_bits();
            continue;
        }
        push_bits(words_.data(), collected_, (w >> at) & low_bits(plain), plain);
        at = event + 1;
        if (event == end)
            break;
        const uint64_t bit = uint64_t{1} << event;
        if (marks.flags & bit) {
            // The six ones are among the bits collected, and before them the flag's 0.
            const auto frame = close_frame(collected_ >= 7 ? collected_ - 7 : 0);
            if (!frame.empty())
                deliver(frame);
            clear_bits();
        } else if (marks.aborts & bit) {
            ++counts_.aborts;
            in_frame_ = false;
            clear_bits();
        }
    }
}

template <typename Deliver>
void HdlcReceiver::decode_with(const uint8_t *line, uint64_t bits, Deliver deliver) {
    const uint64_t bytes = (bits + 7) / 8;
    const size_t most = max_bits_ + 7;
    uint64_t *const words = words_.data();
    // The state in locals through the words that hold only data bits and stuffing, which the
    // stores to the frame's words could otherwise change; in the members through the others.
    uint64_t level = level_ ? 1 : 0, history = history_;
    size_t collected = collected_;
    bool in_frame = in_frame_;
    for (uint64_t k = 0; k < bits; k += CHUNK_BITS) {
        const unsigned n = static_cast<unsigned>(std::min<uint64_t>(CHUNK_BITS, bits - k));
        const uint64_t at = k / 8;
        const uint64_t levels =
            load(line + at, at + 8 <= bytes ? 8 : static_cast<size_t>(bytes - at)) & low_bits(n);
        // A 1 where the level stays.
        const uint64_t data = ~(levels ^ ((levels << 1) | level)) & low_bits(n);
        level = (levels >> (n - 1)) & 1;
        const uint64_t w = (data << 7) | history;
        history = (w >> n) & 0x7F;
        const Marks marks(w, n);
        if (in_frame && (marks.flags | marks.aborts) == 0 && collected + n <= most) [[likely]] {
            // Only stuffing to take out, lowest first (the places above move down): two
            // without branches, any others after.
            uint64_t kept_bits = data, stuffed = marks.stuffing >> 7;
            unsigned kept = n;
            for (int i = 0; i < 2; ++i) {
                const uint64_t drop = stuffed & -stuffed;
                kept_bits = drop_at(kept_bits, drop);
                stuffed = (stuffed ^ drop) >> 1;
                kept -= drop != 0;
            }
            for (; stuffed != 0; --kept) {
                const uint64_t drop = stuffed & -stuffed;
                kept_bits = drop_at(kept_bits, drop);
                stuffed = (stuffed ^ drop) >> 1;
            }
            push_bits(words, collected, kept_bits, kept);
            continue;
        }
        collected_ = collected;
        in_frame_ = in_frame;
        take_marked(w, n, deliver);
        collected = collected_;
        in_frame = in_frame_;
    }
    level_ = level != 0;
    history_ = static_cast<unsigned>(history);
    collected_ = collected;
    in_frame_ = in_frame;
}

void HdlcReceiver::decode(const uint8_t *line, uint64_t bits,
                          std::vector<std::vector<uint8_t>> &frames) {
    decode_with(line, bits, [&](std::span<const uint8_t> frame) {
        frames.emplace_back(frame.begin(), frame.end());
    });
}

void HdlcReceiver::decode(const uint8_t *line, uint64_t bits, FrameList &frames) {
    decode_with(line, bits, [&](std::span<const uint8_t> frame) { frames.add(frame); });
}

} // namespace kf::lab
