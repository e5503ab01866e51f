#include "lab/channel/hdlc.h"

namespace kf::lab {
namespace {

constexpr uint8_t FLAG = 0x7E;

class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t> &out) : out_(out) { out_.clear(); }
    void put(bool bit) {
        if ((count_ & 7) == 0)
            out_.push_back(0);
        if (bit)
            out_.back() = static_cast<uint8_t>(out_.back() | (1u << (count_ & 7)));
        ++count_;
    }
    uint64_t count() const { return count_; }

private:
    std::vector<uint8_t> &out_;
    uint64_t count_ = 0;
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
    BitWriter out(line);
    auto send = [&](bool bit) {
        if (!bit)
            level_ = !level_;
        out.put(level_);
    };
    auto flag = [&] {
        for (int i = 0; i < 8; ++i)
            send((FLAG >> i) & 1);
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
    return out.count();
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
    std::vector<uint8_t> frame(bytes, 0);
    for (size_t i = 0; i < bytes * 8; ++i)
        frame[i >> 3] = static_cast<uint8_t>(frame[i >> 3] | (bits_[i] << (i & 7)));
    frames.push_back(std::move(frame));
    ++counts_.delivered;
}

void HdlcReceiver::decode(const uint8_t *line, uint64_t bits,
                          std::vector<std::vector<uint8_t>> &frames) {
    for (uint64_t i = 0; i < bits; ++i) {
        const bool level = (line[i >> 3] >> (i & 7)) & 1;
        const bool bit = level == level_;
        level_ = level;
        if (bit) {
            if (ones_ == 0)
                run_start_ = bits_.size();
            if (++ones_ >= 7) {
                if (in_frame_ && ones_ == 7)
                    ++counts_.aborts;
                in_frame_ = false; // hunt for the next flag
                bits_.clear();
                continue;
            }
            if (in_frame_)
                bits_.push_back(1);
        } else {
            if (ones_ == 6) {
                // A flag: the frame ends before its leading 0 and its six ones.
                if (in_frame_)
                    close_frame(run_start_ > 0 ? run_start_ - 1 : 0, frames);
                in_frame_ = true;
                bits_.clear();
            } else if (ones_ != 5 && in_frame_) {
                bits_.push_back(0); // after five ones a 0 is the sender's stuffing
            }
            ones_ = 0;
        }
        // A frame of the limit holds its bits and, before the flag that closes it is known,
        // the flag's 0 and six ones.
        if (in_frame_ && bits_.size() > max_bits_ + 7) {
            ++counts_.overlong;
            in_frame_ = false;
            bits_.clear();
        }
    }
}

} // namespace kf::lab
