/*
 * Builds binary symmetric and Gilbert-Elliott channel parameters, the latter from mean lengths in
 * bits.
 */
#pragma once
// Channel parameters the lab's tests build.
#include "lab/channel/channel.h"

namespace kf::lab::test {

inline ChannelParams bsc(double p) {
    ChannelParams s;
    s.kind = ChannelKind::BinarySymmetric;
    s.p = p;
    return s;
}

inline ChannelParams gilbert_elliott(double pg, double pb, double burst, double gap) {
    ChannelParams s;
    s.kind = ChannelKind::GilbertElliott;
    s.p_good = pg;
    s.p_bad = pb;
    // A mean stay of 8 bits means leaving with probability 0.125.
    s.bad_to_good = 1 / burst;
    s.good_to_bad = 1 / gap;
    return s;
}

} // namespace kf::lab::test
