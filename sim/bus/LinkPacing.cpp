/*
 * Finds when a transfer has crossed by rounding its start up to a frame boundary and adding whole
 * frames. Only CLinkDirection keeps state, the end of its last transfer. Zero timings mark an
 * unpaced link and are tested before any division.
 */
#include "sim/bus/LinkPacing.h"

#include <algorithm>

namespace Sim {

using std::chrono::microseconds;

CLinkTiming TimingOf(ELinkSpeed speed)
{
    switch (speed) {
    case ELinkSpeed::kFull:
        return {microseconds(1000), 64, 19};
    case ELinkSpeed::kHigh:
        return {microseconds(125), 512, 13};
    case ELinkSpeed::kNone:
        break;
    }
    return {microseconds(0), 0, 0};
}

size_t PacketsOf(ELinkSpeed speed, size_t bytes)
{
    const CLinkTiming timing = TimingOf(speed);
    return timing.maxPacket == 0 ? 0 : bytes / timing.maxPacket + 1;
}

LinkTime FrameBoundaryAtOrAfter(ELinkSpeed speed, LinkTime t)
{
    const auto frame = TimingOf(speed).frame.count();
    if (frame == 0) {
        return t;
    }
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    // Rounded towards the next boundary, before the epoch as after it.
    auto frames = since / frame;
    // Division truncates towards zero: with 125 us frames, 130 us moves up to 250 us, while -130
    // us is already at -125 us.
    if (frames * frame < since) {
        ++frames;
    }
    return LinkTime(std::chrono::duration_cast<LinkTime::duration>(std::chrono::nanoseconds(frames * frame)));
}

LinkTime CrossedAt(ELinkSpeed speed, LinkTime begin, size_t bytes)
{
    const CLinkTiming timing = TimingOf(speed);
    if (timing.packetsPerFrame == 0) {
        return begin;
    }
    // Rounded up: 6656 bytes at high speed make 14 packets, the last one empty, so 2 microframes.
    const size_t frames = (PacketsOf(speed, bytes) + timing.packetsPerFrame - 1) / timing.packetsPerFrame;
    return FrameBoundaryAtOrAfter(speed, begin) +
           std::chrono::duration_cast<LinkTime::duration>(timing.frame * static_cast<int64_t>(frames));
}

LinkTime CLinkDirection::Cross(LinkTime ready, size_t bytes)
{
    free_ = CrossedAt(speed_, std::max(ready, free_), bytes);
    return free_;
}

} // namespace Sim
