#pragma once
// HDLC framing written from its definition, a bit at a time: flags 01111110, a 0 stuffed after
// five ones, NRZI (a 0 changes the line level); the receiver hunts for flags, takes the stuffing
// out, aborts at seven ones and drops frames past its limit.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kf::test {

class ReferenceHdlcSender {
public:
    uint64_t encode(const uint8_t *frame, size_t length, std::vector<uint8_t> &line) {
        line.clear();
        uint64_t count = 0;
        auto put = [&](bool level) {
            if ((count & 7) == 0)
                line.push_back(0);
            if (level)
                line.back() = static_cast<uint8_t>(line.back() | (1u << (count & 7)));
            ++count;
        };
        auto send = [&](bool bit) {
            if (!bit)
                level_ = !level_;
            put(level_);
        };
        auto flag = [&] {
            for (int i = 0; i < 8; ++i)
                send((0x7E >> i) & 1);
        };
        flag();
        int ones = 0;
        for (size_t i = 0; i < length; ++i)
            for (int b = 0; b < 8; ++b) {
                const bool bit = (frame[i] >> b) & 1;
                send(bit);
                ones = bit ? ones + 1 : 0;
                if (ones == 5) {
                    send(false);
                    ones = 0;
                }
            }
        flag();
        return count;
    }

private:
    bool level_ = false;
};

struct ReferenceHdlcCounts {
    uint64_t frames = 0, delivered = 0, non_octet = 0, aborts = 0, overlong = 0;
};

class ReferenceHdlcReceiver {
public:
    ReferenceHdlcReceiver(bool deliver_partial, size_t max_bytes)
        : deliver_partial_(deliver_partial), max_bits_(max_bytes * 8) {}

    void decode(const uint8_t *line, uint64_t bits, std::vector<std::vector<uint8_t>> &frames) {
        for (uint64_t i = 0; i < bits; ++i) {
            const bool level = (line[i >> 3] >> (i & 7)) & 1;
            const bool bit = level == level_;
            level_ = level;
            if (bit) {
                if (ones_ == 0)
                    run_start_ = bits_.size();
                if (++ones_ >= 7) {
                    if (in_frame_ && ones_ == 7)
                        ++counts.aborts;
                    in_frame_ = false;
                    bits_.clear();
                    continue;
                }
                if (in_frame_)
                    bits_.push_back(1);
            } else {
                if (ones_ == 6) {
                    if (in_frame_)
                        close(run_start_ > 0 ? run_start_ - 1 : 0, frames);
                    in_frame_ = true;
                    bits_.clear();
                } else if (ones_ != 5 && in_frame_) {
                    bits_.push_back(0);
                }
                ones_ = 0;
            }
            // A frame of exactly the limit: its bits, then the closing flag's 0 and six ones.
            if (in_frame_ && bits_.size() > max_bits_ + 7) {
                ++counts.overlong;
                in_frame_ = false;
                bits_.clear();
            }
        }
    }

    ReferenceHdlcCounts counts;
    std::vector<uint64_t> closed_lengths;

private:
    // A frame closed after `end` bits: counted, and handed on when whole octets (or cut to
    // them with deliver_partial).
    void close(size_t end, std::vector<std::vector<uint8_t>> &frames) {
        if (end > 0) {
            ++counts.frames;
            closed_lengths.push_back(end);
        }
        const bool whole = end % 8 == 0;
        if (end > 0 && !whole && !deliver_partial_)
            ++counts.non_octet;
        if (end < 8 || (!whole && !deliver_partial_))
            return;
        std::vector<uint8_t> frame;
        for (size_t i = 0; i + 8 <= end; i += 8) {
            unsigned byte = 0;
            for (size_t b = 0; b < 8; ++b)
                byte |= unsigned{bits_[i + b]} << b;
            frame.push_back(static_cast<uint8_t>(byte));
        }
        frames.push_back(frame);
        ++counts.delivered;
    }

    bool deliver_partial_;
    size_t max_bits_;
    bool level_ = false;
    bool in_frame_ = false;
    int ones_ = 0;
    size_t run_start_ = 0;
    std::vector<uint8_t> bits_;
};

} // namespace kf::test
