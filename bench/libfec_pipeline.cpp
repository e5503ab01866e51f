/*
 * Runs KISS-framed chunks through libfec's Reed-Solomon codec, one frame at a time. Both
 * directions share a path: each_frame unescapes into frame_, the step passed to it splits that
 * into nibbles, codes or decodes them blockwise into coded_ and merges the result into bytes_,
 * which each_frame escapes into out. The buffers are members reused from frame to frame, so a
 * pipeline can serve only one call at a time.
 */
#include "libfec_pipeline.h"

#include "lab/channel/frames.h"

#include <cstring>

extern "C" {
#include <fec.h>
}

namespace kf::bench {

// Symbols are 4 bits, so a full codeword has 15 nibbles: 4 of parity leave 11 for data, 2 leave
// 13.
LibfecPipeline::LibfecPipeline(int parity_nibbles)
    : parity_(parity_nibbles), data_(15 - parity_nibbles),
      rs_(init_rs_char(4, 0x13, 1, 1, parity_nibbles, 0)) {}

LibfecPipeline::~LibfecPipeline() {
    free_rs_char(rs_);
}

// Unescapes every frame of the chunk, hands it to step(frame, out_bytes) and escapes the
// result into out.
template <class Step> void LibfecPipeline::each_frame(const Bytes &chunk, Bytes &out, Step step) {
    out.resize(2 * 2 * chunk.size() + 16);
    size_t at = 0;
    frame_.clear();
    kiss_unescape(chunk.data(), chunk.size(), frame_, [&] {
        step();
        if (out.size() < at + 2 * bytes_.size() + 2)
            out.resize(2 * (at + 2 * bytes_.size() + 2));
        // Escaping can double a frame and adds two delimiters, hence the room made first; data()
        // is read afresh because resize may move the buffer.
        at += lab::kiss_escape(bytes_.data(), bytes_.size(), out.data() + at);
    });
    out.resize(at);
}

namespace {

void split(const Bytes &bytes, Bytes &nibbles) {
    nibbles.resize(2 * bytes.size());
    for (size_t k = 0; k < bytes.size(); ++k) {
        nibbles[2 * k] = bytes[k] & 0x0F;
        nibbles[2 * k + 1] = bytes[k] >> 4;
    }
}

void merge(const Bytes &nibbles, Bytes &bytes) {
    bytes.resize(nibbles.size() / 2);
    for (size_t k = 0; k < bytes.size(); ++k)
        bytes[k] = static_cast<uint8_t>(nibbles[2 * k] | nibbles[2 * k + 1] << 4);
}

} // namespace

void LibfecPipeline::tx(const Bytes &chunk, Bytes &out) {
    each_frame(chunk, out, [&] {
        split(frame_, nibbles_);
        coded_.clear();
        uint8_t block[15];
        for (size_t at = 0; at < nibbles_.size(); at += data_) {
            const size_t m = std::min<size_t>(data_, nibbles_.size() - at);
            // A shortened codeword: the missing data nibbles are leading zeros.
            std::memset(block, 0, 15);
            // With 11 data nibbles, a 1024-byte frame makes 186 full blocks and leaves 2 nibbles,
            // which go to block[9] and block[10]; only those and the parity are kept.
            std::memcpy(block + data_ - m, &nibbles_[at], m);
            encode_rs_char(rs_, block, block + data_);
            coded_.insert(coded_.end(), block + data_ - m, block + 15);
        }
        merge(coded_, bytes_);
    });
}

void LibfecPipeline::rx(const Bytes &chunk, Bytes &out) {
    each_frame(chunk, out, [&] {
        split(frame_, nibbles_);
        coded_.clear();
        uint8_t block[15];
        for (size_t at = 0; at < nibbles_.size(); at += 15) {
            const size_t b = std::min<size_t>(15, nibbles_.size() - at);
            if (b <= static_cast<size_t>(parity_))
                break;
            // A last block of 6 nibbles with 4 of parity has m = 2: copied to block[9], its parity
            // lands at 11 to 14, where the decoder expects it.
            const size_t m = b - parity_;
            std::memset(block, 0, 15);
            std::memcpy(block + data_ - m, &nibbles_[at], b);
            decode_rs_char(rs_, block, nullptr, 0);
            coded_.insert(coded_.end(), block + data_ - m, block + data_);
        }
        merge(coded_, bytes_);
    });
}

} // namespace kf::bench
