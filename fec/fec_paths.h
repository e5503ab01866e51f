#pragma once
// Reed-Solomon transmit and receive transforms of a frame, with interleaving and the
// classification of frames in which the decoder saw errors.
#include "fec/interleave/even_depths.h"
#include "fec/interleave/interleaver.h"
#include "frame/statistics_window.h"
#include "rs/rs_codec.h"
#include "stream/fcs.h"
#include "stream/stream_state.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <type_traits>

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

// The even depths' fused forms read and write past the frame and the work buffer's contents.
static_assert(FRAME_WORK_SIZE >= fec_coded_nibbles<2>(2 * FRAME_LIMIT) / 2 + WEAVE_EVEN_ROOM);
static_assert(FEC_WORK_BUFFER_SIZE<1> >=
              fec_coded_nibbles<1>(2 * FRAME_LIMIT) / 2 + WEAVE_EVEN_ROOM);
static_assert(FEC_WORK_BUFFER_SIZE<2> >=
              fec_coded_nibbles<2>(2 * FRAME_LIMIT) / 2 + WEAVE_EVEN_ROOM);

inline constexpr int32_t FCS_MIN_FRAME = 4;

// Built with KF_REFERENCE_INTERLEAVER=1, the interleaving modules send every depth through the
// codec and the reference permutation instead of the fast forms, for bisecting a fault.
inline constexpr bool REFERENCE_INTERLEAVER = KF_REFERENCE_INTERLEAVER;

// INTERLEAVED: the depth is taken, and the codec carries the interleaver's row tables.
template <int RS_T, bool INTERLEAVED = true> struct FecState {
    std::conditional_t<INTERLEAVED, WeaveState<RS_T>, RsState<RS_T>> rs{};
    std::array<uint8_t, FEC_WORK_BUFFER_SIZE<RS_T>> work_buffer{};
    StatCounter corrected_frames = 0;
    StatCounter missed_frames = 0;
};

template <int RS_T, bool INTERLEAVED> void fec_setup(FecState<RS_T, INTERLEAVED> &fec) {
    if constexpr (INTERLEAVED)
        weave_setup(fec.rs);
    else
        rs_setup(fec.rs);
}

namespace fec_detail {

// A decoded frame copied back into the frame buffer 16 bytes at a time, the last block whole
// (up to 15 bytes past it read and written, within the room the static_asserts above keep): a
// call of the C library's copy cost more than the copy on short frames, the i686 runtime's
// most. Transmit keeps the library's copy: the loop inlined after the encoder's made the i686
// build's transmit 10 % slower on 1 KiB frames.
inline void copy_decoded(uint8_t *dst, const uint8_t *src, uint32_t length) {
    for (uint32_t k = 0; k < length; k += 16)
        store16(dst + k, load16(src + k));
}

// The count nibbles of the coded bytes src permuted into dst at a depth that is not the identity.
template <InterleaveWay way>
void permute_coded(const uint8_t *src, uint8_t *dst, uint16_t count, uint16_t depth) {
    if constexpr (REFERENCE_INTERLEAVER)
        permute_bytes_reference<way>(src, dst, count, depth);
    else if (count <= depth) // every column holds one nibble
        std::memcpy(dst, src, count / 2u);
    else
        permute_odd_depths<way>(src, dst, count, depth);
}

// The fused forms serve the even depths; the others (and every depth in the reference build)
// go through the codec and a permutation of the coded bytes.
constexpr bool fused(uint16_t depth) {
    return !REFERENCE_INTERLEAVER && !interleave_identity(depth) && depth % 2 == 0;
}

// A frame the decoder saw errors in counts as corrected when its check sequence holds.
template <int RS_T, bool INTERLEAVED>
void count_repair(FecState<RS_T, INTERLEAVED> &fec, const uint8_t *frame, uint16_t length) {
    if (length >= FCS_MIN_FRAME && fcs_check(frame, length) == 1)
        counter_increment(fec.corrected_frames);
    else
        counter_increment(fec.missed_frames);
}

} // namespace fec_detail

// The frame's n bytes in frame_bytes become the coded frame; returns its length in bytes. The
// same bytes as nibble_split, rs_encode and nibble_merge in a row.
template <int RS_T>
uint16_t fec_tx_transform(FecState<RS_T, false> &fec, uint8_t *frame_bytes, uint16_t n) {
    uint8_t *const coded = fec.work_buffer.data();
    const uint16_t length = rs_encode_bytes(fec.rs, frame_bytes, coded, n);
    std::memcpy(frame_bytes, coded, length);
    return length;
}

// The same with interleave_nibbles after rs_encode; a depth of 0, 1 or above 64 sends the
// codewords in order.
template <int RS_T>
uint16_t fec_tx_transform(FecState<RS_T> &fec, uint8_t *frame_bytes, uint16_t n, uint16_t depth) {
    using namespace fec_detail;
    uint8_t *const coded = fec.work_buffer.data();
    if (fused(depth)) {
        const uint16_t length = weave_even(fec.rs, frame_bytes, coded, n, depth);
        std::memcpy(frame_bytes, coded, length);
        return length;
    }
    const uint16_t length = rs_encode_bytes(fec.rs, frame_bytes, coded, n);
    if (interleave_identity(depth))
        std::memcpy(frame_bytes, coded, length);
    else
        permute_coded<InterleaveWay::Interleave>(coded, frame_bytes,
                                                 static_cast<uint16_t>(2 * length), depth);
    return length;
}

// The coded frame's r bytes become the decoded frame; returns its length and counts the frame
// as corrected or missed when the decoder saw errors. The same bytes as nibble_split,
// rs_decode and nibble_merge in a row.
template <int RS_T>
uint16_t fec_rx_transform(FecState<RS_T, false> &fec, uint8_t *frame_bytes, uint16_t r) {
    int32_t errors_seen = 0;
    uint8_t *const work = fec.work_buffer.data();
    const uint16_t data = rs_decode_bytes(fec.rs, frame_bytes, work, r, errors_seen);
    fec_detail::copy_decoded(frame_bytes, work, (data + 1u) / 2);
    const auto length = static_cast<uint16_t>(data / 2);
    if (errors_seen != 0)
        fec_detail::count_repair(fec, frame_bytes, length);
    return length;
}

// The same with deinterleave_nibbles before rs_decode.
template <int RS_T>
uint16_t fec_rx_transform(FecState<RS_T> &fec, uint8_t *frame_bytes, uint16_t r, uint16_t depth) {
    using namespace fec_detail;
    int32_t errors_seen = 0;
    uint8_t *const work = fec.work_buffer.data();
    uint16_t data = 0;
    if (fused(depth)) {
        data = unweave_even(fec.rs, frame_bytes, work, r, depth, errors_seen);
        copy_decoded(frame_bytes, work, (data + 1u) / 2);
    } else if (interleave_identity(depth)) {
        data = rs_decode_bytes(fec.rs, frame_bytes, work, r, errors_seen);
        copy_decoded(frame_bytes, work, (data + 1u) / 2);
    } else {
        permute_coded<InterleaveWay::Deinterleave>(frame_bytes, work, static_cast<uint16_t>(2 * r),
                                                   depth);
        data = rs_decode_bytes(fec.rs, work, frame_bytes, r, errors_seen);
    }
    const auto length = static_cast<uint16_t>(data / 2);
    if (errors_seen != 0)
        count_repair(fec, frame_bytes, length);
    return length;
}

} // namespace kf
