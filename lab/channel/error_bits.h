#pragma once
// An error sequence stored a bit per channel bit: 1 where the received bit differs from the
// one sent. Read by visiting its errors, so that a pass costs what the errors do.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kf::lab {

class ErrorBits {
public:
    ErrorBits() = default;
    // One entry per bit, nonzero for an error.
    ErrorBits(const std::vector<uint8_t> &one_per_bit) { // NOLINT: implicit on purpose
        reserve(one_per_bit.size());
        for (uint8_t e : one_per_bit)
            push_back(e != 0);
    }

    void reserve(uint64_t bits) { words_.reserve(static_cast<size_t>((bits + 63) / 64)); }
    void push_back(bool error) {
        if ((size_ & 63) == 0)
            words_.push_back(0);
        words_.back() |= static_cast<uint64_t>(error) << (size_ & 63);
        ones_ += error;
        ++size_;
    }
    // Appends `length` bits, all errors or none.
    void append_run(bool error, uint64_t length) {
        const uint64_t fill = error ? ~uint64_t{0} : 0;
        while (length > 0) {
            const unsigned shift = static_cast<unsigned>(size_ & 63);
            if (shift == 0)
                words_.push_back(0);
            const uint64_t take = std::min<uint64_t>(64 - shift, length);
            const uint64_t mask = take == 64 ? ~uint64_t{0} : ((uint64_t{1} << take) - 1);
            words_.back() |= (fill & mask) << shift;
            ones_ += error ? take : 0;
            size_ += take;
            length -= take;
        }
    }
    // Appends the bits of a ^ b, `bytes` bytes, least significant bit of each byte first.
    void append_difference(const uint8_t *a, const uint8_t *b, size_t bytes) {
        for (size_t i = 0; i < bytes; ++i) {
            const unsigned diff = static_cast<unsigned>(a[i] ^ b[i]);
            const unsigned shift = static_cast<unsigned>(size_ & 63);
            if (shift == 0)
                words_.push_back(0);
            words_.back() |= static_cast<uint64_t>(diff) << shift;
            if (shift > 56)
                words_.push_back(static_cast<uint64_t>(diff) >> (64 - shift));
            ones_ += static_cast<uint64_t>(std::popcount(diff));
            size_ += 8;
        }
    }

    uint64_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    uint64_t count() const { return ones_; }
    bool operator[](uint64_t i) const { return (words_[i >> 6] >> (i & 63)) & 1; }
    // The `count` bits (at most 64) from `begin` on, the first lowest; 0 past the end.
    uint64_t bits(uint64_t begin, unsigned count) const {
        if (count == 0)
            return 0;
        const size_t w = static_cast<size_t>(begin >> 6);
        const unsigned shift = static_cast<unsigned>(begin & 63);
        uint64_t v = words_[w] >> shift;
        if (shift > 0 && w + 1 < words_.size())
            v |= words_[w + 1] << (64 - shift);
        return count == 64 ? v : v & ((uint64_t{1} << count) - 1);
    }
    // Errors among the bits [begin, end).
    uint64_t count(uint64_t begin, uint64_t end) const {
        uint64_t n = 0;
        for (uint64_t i = begin; i < end;) {
            const uint64_t word = words_[i >> 6] >> (i & 63);
            const uint64_t take = std::min<uint64_t>(64 - (i & 63), end - i);
            n += static_cast<uint64_t>(
                std::popcount(take == 64 ? word : word & ((uint64_t{1} << take) - 1)));
            i += take;
        }
        return n;
    }
    // Calls visit(position) for every error in order; stops early when it returns false.
    template <typename Visit> bool for_each_error(Visit visit) const {
        for (size_t w = 0; w < words_.size(); ++w)
            for (uint64_t word = words_[w]; word != 0; word &= word - 1)
                if (!visit(uint64_t{w} * 64 + static_cast<unsigned>(std::countr_zero(word))))
                    return false;
        return true;
    }
    size_t memory_bytes() const { return words_.capacity() * sizeof(uint64_t); }

private:
    std::vector<uint64_t> words_;
    uint64_t size_ = 0;
    uint64_t ones_ = 0;
};

} // namespace kf::lab
