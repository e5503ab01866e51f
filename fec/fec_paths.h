#pragma once
// Reed-Solomon transmit and receive transforms of a frame, with interleaving and the
// classification of frames in which the decoder saw errors.
#include "fec/interleaver.h"
#include "fec/weave_even.h"
#include "fec/weave_odd.h"
#include "frame/statistics_window.h"
#include "rs/rs_codec.h"
#include "stream/fcs.h"
#include "stream/stream_state.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

namespace kf {

// Coded nibbles of `data` data nibbles: each block of up to RS_DATA_NIBBLES carries its parity.
template <int RS_T> constexpr size_t fec_coded_nibbles(size_t data) {
    constexpr size_t per_block = RsState<RS_T>::RS_DATA_NIBBLES;
    return data + RsState<RS_T>::RS_PARITY_NIBBLES * ((data + per_block - 1) / per_block);
}

// Received coded frames shorter than a coded two-byte frame are dropped before decoding.
template <int RS_T> constexpr int32_t fec_rx_min_frame() {
    return static_cast<int32_t>(fec_coded_nibbles<RS_T>(4) / 2);
}

inline constexpr size_t WORK_BUFFER_SIZE = 16384;
// The coded nibbles of the longest frame the stream layer holds.
template <int RS_T>
inline constexpr size_t FEC_WORK_BUFFER_SIZE =
    std::max(WORK_BUFFER_SIZE, fec_coded_nibbles<RS_T>(2 * static_cast<size_t>(FRAME_LIMIT)));

// The even depths read and write past the frames and the work buffer's contents.
static_assert(FRAME_WORK_SIZE >= fec_coded_nibbles<2>(2 * FRAME_LIMIT) / 2 + WEAVE_EVEN_ROOM);
static_assert(FEC_WORK_BUFFER_SIZE<1> >=
              fec_coded_nibbles<1>(2 * FRAME_LIMIT) / 2 + WEAVE_EVEN_ROOM);
static_assert(FEC_WORK_BUFFER_SIZE<2> >=
              fec_coded_nibbles<2>(2 * FRAME_LIMIT) / 2 + WEAVE_EVEN_ROOM);

inline constexpr int32_t FCS_MIN_FRAME = 4;

template <int RS_T> struct FecState {
    RsState<RS_T> rs{};
    std::array<uint8_t, FEC_WORK_BUFFER_SIZE<RS_T>> work_buffer{};
    StatCounter corrected_frames = 0;
    StatCounter missed_frames = 0;
};

// The frame's n bytes in frame_bytes become the coded frame; returns its length in bytes.
// A depth of 0, 1 or above 64 sends the codewords in order.
// The same bytes as nibble_split, rs_encode, interleave_nibbles and nibble_merge in a row.
template <int RS_T>
uint16_t fec_tx_transform(FecState<RS_T> &fec, uint8_t *frame_bytes, uint16_t n, uint16_t depth) {
    uint8_t *const coded = fec.work_buffer.data();
    if (interleave_identity(depth) || (depth % 2 != 0 && depth < WEAVE_ODD_MIN_DEPTH)) {
        const uint16_t length = rs_encode_bytes(fec.rs, frame_bytes, coded, n);
        if (interleave_identity(depth))
            std::memcpy(frame_bytes, coded, length);
        else
            permute_bytes<InterleaveWay::Interleave>(coded, frame_bytes,
                                                     static_cast<uint16_t>(2 * length), depth);
        return length;
    }
    const uint16_t length = depth % 2 == 0 ? weave_even(fec.rs, frame_bytes, coded, n, depth)
                                           : weave_odd(fec.rs, frame_bytes, coded, n, depth);
    std::memcpy(frame_bytes, coded, length);
    return length;
}

// The coded frame's r bytes become the decoded frame; returns its length and counts the frame
// as corrected or missed when the decoder saw errors. The same bytes as nibble_split,
// deinterleave_nibbles, rs_decode and nibble_merge in a row.
template <int RS_T>
uint16_t fec_rx_transform(FecState<RS_T> &fec, uint8_t *frame_bytes, uint16_t r, uint16_t depth) {
    int32_t errors_seen = 0;
    uint8_t *const work = fec.work_buffer.data();
    uint16_t data = 0;
    if (interleave_identity(depth)) {
        data = rs_decode_bytes(fec.rs, frame_bytes, work, r, errors_seen);
        std::memcpy(frame_bytes, work, (data + 1u) / 2);
    } else if (depth % 2 == 0) {
        data = unweave_even(fec.rs, frame_bytes, work, r, depth, errors_seen);
        std::memcpy(frame_bytes, work, (data + 1u) / 2);
    } else if (depth >= WEAVE_ODD_MIN_DEPTH) {
        data = unweave_odd(fec.rs, frame_bytes, work, r, depth, errors_seen);
        std::memcpy(frame_bytes, work, (data + 1u) / 2);
    } else {
        permute_bytes<InterleaveWay::Deinterleave>(frame_bytes, work, static_cast<uint16_t>(2 * r),
                                                   depth);
        data = rs_decode_bytes(fec.rs, work, frame_bytes, r, errors_seen);
    }
    const auto length = static_cast<uint16_t>(data / 2);
    if (errors_seen != 0) {
        if (length >= FCS_MIN_FRAME && fcs_check(frame_bytes, length) == 1)
            counter_increment(fec.corrected_frames);
        else
            counter_increment(fec.missed_frames);
    }
    return length;
}

} // namespace kf
