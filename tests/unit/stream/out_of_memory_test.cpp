// The stream layer when its output buffer cannot grow: frames that find no room are dropped and
// nothing is thrown into the host. Allocations are failed on demand by this executable's own
// global operator new.
#include "stream/stream_layer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace {
size_t allocation_limit = 0; // 0: no limit
}

void *operator new(size_t size) {
    if (allocation_limit != 0 && size > allocation_limit)
        throw std::bad_alloc();
    if (void *p = std::malloc(size != 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept {
    std::free(p);
}
void operator delete(void *p, size_t) noexcept {
    std::free(p);
}

namespace kf {
namespace {

TEST(StreamOutOfMemory, FramesWithoutRoomAreDroppedAndTheLayerGoesOn) {
    auto tx = std::make_unique<StreamState>();
    auto identity = [](uint8_t *, uint16_t n) { return n; };
    // Three frames of 5000 bytes 0xDB, each escaped to 10002 bytes of output.
    std::vector<uint8_t> chunk;
    for (int f = 0; f < 3; ++f) {
        for (int i = 0; i < 5000; ++i)
            chunk.insert(chunk.end(), {FESC, TFESC});
        chunk.push_back(FEND);
    }
    allocation_limit = 20000;
    int32_t length = static_cast<int32_t>(chunk.size());
    EXPECT_NO_THROW(tx_stream_call(*tx, chunk.data(), &length, identity));
    allocation_limit = 0;
    EXPECT_EQ(length, 10002); // the first frame found room, the others did not
    length = static_cast<int32_t>(chunk.size());
    tx_stream_call(*tx, chunk.data(), &length, identity);
    EXPECT_EQ(length, 3 * 10002);
}

} // namespace
} // namespace kf
