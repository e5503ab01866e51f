#pragma once
// The same stream work done with libfec's char codec: KISS unescape, nibble split, one
// encode_rs_char or decode_rs_char per codeword (a short last block as a shortened codeword),
// nibble merge and re-escape. Its coded form is libfec's, not the modules'.
#include "module_workload.h"

namespace kf::bench {

class LibfecPipeline {
public:
    explicit LibfecPipeline(int parity_nibbles);
    ~LibfecPipeline();
    LibfecPipeline(const LibfecPipeline &) = delete;
    LibfecPipeline &operator=(const LibfecPipeline &) = delete;

    // The escaped coded frames of an escaped chunk of frames, and back.
    void tx(const Bytes &chunk, Bytes &out);
    void rx(const Bytes &chunk, Bytes &out);

private:
    template <class Step> void each_frame(const Bytes &chunk, Bytes &out, Step step);
    int parity_;
    int data_;
    void *rs_;
    Bytes frame_, nibbles_, coded_, bytes_;
};

} // namespace kf::bench
