#include "lab/channel/hdlc.h"

#include <array>
#include <bit>

namespace kf::lab {
namespace {

constexpr uint8_t FLAG = 0x7E;
constexpr uint8_t NONE = 0xFF;

// The sender's bits of one byte after `ones` ones in a row (0 to 4): the byte's bits with a 0
// stuffed after every fifth one, first bit lowest.
struct Stuffed {
    uint16_t line;  // the bits NRZI-coded from line level 0; from level 1 their complement
    uint16_t mask;  // of `count` bits
    uint16_t flips; // `mask` when the byte leaves the line level changed, else 0
    uint8_t count;  // 8 to 10
    uint8_t ones;   // ones in a row after it
};

// The receiver's handling of one byte of data bits inside a frame after `ones` ones in a row
// (0 to 6), where it holds no flag and no abort (`plain`): the bits kept (stuffing taken out),
// the ones in a row after it, and where the last run of ones began among the bits kept.
struct Destuffed {
    bool plain;
    uint8_t bits;
    uint8_t count;
    uint8_t ones;
    uint8_t run_at; // NONE: no run began in this byte
};

// While hunting: the ones in a row after the byte (counted up to 7), unless it holds a flag.
struct Hunted {
    bool flag;
    uint8_t ones;
};

// NRZI of `count` (at most 16) data bits from line level `level`: a 0 changes the level, a 1
// keeps it. Each line bit is the running parity of the zeros so far.
unsigned nrzi(unsigned bits, unsigned count, bool &level) {
    const unsigned mask = (1u << count) - 1;
    unsigned x = ~bits & mask;
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x = (level ? ~x : x) & mask;
    level = (x >> (count - 1)) & 1;
    return x;
}

struct Tables {
    std::array<std::array<Stuffed, 256>, 5> stuffed{};
    std::array<std::array<Destuffed, 256>, 7> destuffed{};
    std::array<std::array<Hunted, 256>, 8> hunted{};

    Tables() {
        for (unsigned start = 0; start < 5; ++start)
            for (unsigned byte = 0; byte < 256; ++byte) {
                Stuffed s{0, 0, 0, 0, 0};
                unsigned ones = start, bits = 0;
                for (unsigned b = 0; b < 8; ++b) {
                    const unsigned bit = (byte >> b) & 1;
                    bits |= bit << s.count++;
                    ones = bit ? ones + 1 : 0;
                    if (ones == 5) {
                        ++s.count; // a 0
                        ones = 0;
                    }
                }
                bool level = false;
                s.line = static_cast<uint16_t>(nrzi(bits, s.count, level));
                s.mask = static_cast<uint16_t>((1u << s.count) - 1);
                s.flips = level ? 0xFFFF : 0;
                s.ones = static_cast<uint8_t>(ones);
                stuffed[start][byte] = s;
            }
        for (unsigned start = 0; start < 7; ++start)
            for (unsigned byte = 0; byte < 256; ++byte) {
                Destuffed d{true, 0, 0, 0, NONE};
                unsigned ones = start;
                for (unsigned b = 0; b < 8 && d.plain; ++b) {
                    if ((byte >> b) & 1) {
                        if (ones == 0)
                            d.run_at = d.count;
                        if (++ones >= 7)
                            d.plain = false;
                        else
                            d.bits = static_cast<uint8_t>(d.bits | 1u << d.count++);
                    } else {
                        if (ones == 6)
                            d.plain = false;
                        else if (ones != 5)
                            ++d.count; // a 0 kept
                        ones = 0;
                    }
                }
                d.ones = static_cast<uint8_t>(ones);
                destuffed[start][byte] = d;
            }
        for (unsigned start = 0; start < 8; ++start)
            for (unsigned byte = 0; byte < 256; ++byte) {
                Hunted h{false, 0};
                unsigned ones = start;
                for (unsigned b = 0; b < 8; ++b) {
                    if ((byte >> b) & 1) {
                        ones = ones < 7 ? ones + 1 : 7;
                    } else {
                        h.flag = h.flag || ones == 6;
                        ones = 0;
                    }
                }
                h.ones = static_cast<uint8_t>(ones);
                hunted[start][byte] = h;
            }
    }
};

const Tables &tables() {
    static const Tables t;
    return t;
}

// Line bits written a few at a time, first bit lowest.
class BitWriter {
public:
    BitWriter(std::vector<uint8_t> &out, size_t most_bits) : out_(out) {
        out_.assign(most_bits / 8 + 9, 0);
    }
    void put(unsigned bits, unsigned count) {
        acc_ |= static_cast<uint64_t>(bits) << held_;
        held_ += count;
        while (held_ >= 8) {
            out_[bytes_++] = static_cast<uint8_t>(acc_);
            acc_ >>= 8;
            held_ -= 8;
        }
    }
    uint64_t finish() {
        const uint64_t count = uint64_t{bytes_} * 8 + held_;
        if (held_ > 0)
            out_[bytes_++] = static_cast<uint8_t>(acc_);
        out_.resize(bytes_);
        return count;
    }

private:
    std::vector<uint8_t> &out_;
    size_t bytes_ = 0;
    uint64_t acc_ = 0;
    unsigned held_ = 0;
};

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
    const Tables &t = tables();
    line.resize(length * 10 / 8 + 12);
    // Locals, so that no store through the line's bytes makes the compiler read them again.
    uint8_t *out = line.data();
    bool level = level_;
    uint64_t acc = 0;
    unsigned held = 0;
    auto put = [&](unsigned bits, unsigned count) {
        acc |= static_cast<uint64_t>(bits) << held;
        held += count;
        if (held >= 32) {
            for (int i = 0; i < 4; ++i, acc >>= 8)
                *out++ = static_cast<uint8_t>(acc);
            held -= 32;
        }
    };
    put(nrzi(FLAG, 8, level), 8);
    unsigned ones = 0;
    unsigned inverted = level ? 0xFFFF : 0; // the line level, as a mask
    for (size_t i = 0; i < length; ++i) {
        const uint8_t byte = frame[i];
        const Stuffed &s = t.stuffed[ones][byte];
        put(s.line ^ (inverted & s.mask), s.count);
        inverted ^= s.flips;
        // After a 0 in the byte, its last ones alone (a 0 stuffed after five) make the count:
        // so the next lookup waits for this one only after 0xFF.
        if (byte != 0xFF) [[likely]]
            ones = static_cast<unsigned>(std::countl_one(byte)) % 5;
        else
            ones = s.ones;
    }
    level = inverted != 0;
    put(nrzi(FLAG, 8, level), 8);
    const uint64_t count = static_cast<uint64_t>(out - line.data()) * 8 + held;
    for (; held > 0; held = held > 8 ? held - 8 : 0, acc >>= 8)
        *out++ = static_cast<uint8_t>(acc);
    line.resize(static_cast<size_t>(out - line.data()));
    level_ = level;
    return count;
}

void HdlcReceiver::push_bits(unsigned bits, unsigned count) {
    const unsigned shift = static_cast<unsigned>(collected_ & 63);
    words_[collected_ >> 6] |= static_cast<uint64_t>(bits) << shift;
    if (shift + count > 64)
        words_[(collected_ >> 6) + 1] |= static_cast<uint64_t>(bits) >> (64 - shift);
    collected_ += count;
}

void HdlcReceiver::close_frame(size_t end, std::vector<std::vector<uint8_t>> &frames) {
    if (end == 0)
        return; // flags back to back
    ++counts_.frames;
    closed_lengths_.push_back(end);
    if (end % 8 != 0 && !deliver_partial_) {
        ++counts_.non_octet;
        return;
    }
    const size_t bytes = end / 8;
    if (bytes == 0)
        return;
    std::vector<uint8_t> frame(bytes);
    for (size_t i = 0; i < bytes; ++i)
        frame[i] = static_cast<uint8_t>(words_[i >> 3] >> (8 * (i & 7)));
    frames.push_back(std::move(frame));
    ++counts_.delivered;
}

void HdlcReceiver::step(bool bit, std::vector<std::vector<uint8_t>> &frames) {
    if (bit) {
        if (ones_ == 0)
            run_start_ = collected_;
        if (++ones_ >= 7) {
            if (in_frame_ && ones_ == 7)
                ++counts_.aborts;
            ones_ = 7;
            in_frame_ = false; // hunt for the next flag
            clear_bits();
            return;
        }
        if (in_frame_)
            push_bits(1, 1);
    } else {
        if (ones_ == 6) {
            // A flag: the frame ends before its leading 0 and its six ones.
            if (in_frame_)
                close_frame(run_start_ > 0 ? run_start_ - 1 : 0, frames);
            in_frame_ = true;
            clear_bits();
        } else if (ones_ != 5 && in_frame_) {
            push_bits(0, 1); // after five ones a 0 is the sender's stuffing
        }
        ones_ = 0;
    }
    // A frame of the limit holds its bits and, before the flag that closes it is known, the
    // flag's 0 and six ones.
    if (in_frame_ && collected_ > max_bits_ + 7) {
        ++counts_.overlong;
        in_frame_ = false;
        clear_bits();
    }
}

void HdlcReceiver::decode(const uint8_t *line, uint64_t bits,
                          std::vector<std::vector<uint8_t>> &frames) {
    const Tables &t = tables();
    const uint64_t whole = bits / 8;
    const size_t most = max_bits_ + 7;
    uint64_t *const words = words_.data();
    // The state in locals through the plain bytes, in the members through the others.
    unsigned level = level_ ? 1 : 0;
    auto ones = static_cast<unsigned>(ones_);
    size_t collected = collected_, run_start = run_start_;
    bool in_frame = in_frame_;
    uint64_t word = words[collected >> 6]; // the word being filled, held in a register
    for (uint64_t k = 0; k < whole; ++k) {
        const unsigned levels = line[k];
        const unsigned data = ~(levels ^ ((levels << 1) | level)) & 0xFF;
        level = levels >> 7;
        if (in_frame) {
            const Destuffed &d = t.destuffed[ones][data];
            if (d.plain && collected + d.count <= most) {
                if (d.run_at != NONE)
                    run_start = collected + d.run_at;
                const unsigned shift = static_cast<unsigned>(collected & 63);
                word |= static_cast<uint64_t>(d.bits) << shift;
                if (shift + d.count >= 64) {
                    words[collected >> 6] = word;
                    word = shift > 0 ? static_cast<uint64_t>(d.bits) >> (64 - shift) : 0;
                }
                collected += d.count;
                // After a 0 in the byte the count is its last ones (as in the sender).
                if (data != 0xFF) [[likely]]
                    ones = static_cast<unsigned>(std::countl_one(static_cast<uint8_t>(data)));
                else
                    ones = d.ones;
                continue;
            }
        } else {
            const Hunted &h = t.hunted[ones][data];
            if (!h.flag) { // the run of ones' start matters only inside a frame
                ones = h.ones;
                continue;
            }
        }
        words[collected >> 6] = word;
        ones_ = static_cast<int>(ones);
        collected_ = collected;
        run_start_ = run_start;
        in_frame_ = in_frame;
        for (unsigned b = 0; b < 8; ++b)
            step((data >> b) & 1, frames);
        ones = static_cast<unsigned>(ones_);
        collected = collected_;
        run_start = run_start_;
        in_frame = in_frame_;
        word = words[collected >> 6];
    }
    words[collected >> 6] = word;
    ones_ = static_cast<int>(ones);
    collected_ = collected;
    run_start_ = run_start;
    in_frame_ = in_frame;
    level_ = level != 0;
    for (uint64_t i = whole * 8; i < bits; ++i) {
        const bool line_level = (line[i >> 3] >> (i & 7)) & 1;
        step(line_level == level_, frames);
        level_ = line_level;
    }
}

} // namespace kf::lab
