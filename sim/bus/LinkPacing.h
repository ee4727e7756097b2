// How long a bulk transfer takes on a USB 2.0 link, for the instrument's pacing: the arithmetic
// of frames and packets alone, on times the caller gives.
//
// A transfer of n bytes is n / maxPacket + 1 packets: its full packets, then a short one, which
// is a zero-length packet when n is a multiple of the packet size, since the receiver knows a
// transfer's end only by a short packet. It begins at the first (micro)frame boundary at or after
// the time it may begin, carries at most packetsPerFrame packets in each (micro)frame, and has
// crossed at the end of the (micro)frame that carries its last packet. Boundaries are the
// multiples of the frame's length on the clock's own count. A transfer never shares a
// (micro)frame with the one before it, so a request carried in (micro)frame N is answered in N+1
// at the earliest.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace Sim {

enum class ELinkSpeed {
    kNone,  // no pacing: a transfer takes no time
    kFull,  // full speed: 1 ms frames, at most 19 packets of 64 bytes each
    kHigh,  // high speed: 125 us microframes, at most 13 packets of 512 bytes each
};

using LinkTime = std::chrono::steady_clock::time_point;

struct CLinkTiming {
    std::chrono::nanoseconds frame;
    size_t maxPacket;
    size_t packetsPerFrame;
};

// The frame, packet size and packets per frame of a paced speed; kNone has none.
CLinkTiming TimingOf(ELinkSpeed speed);
// The packets that carry a transfer of this many bytes (kNone: 0).
size_t PacketsOf(ELinkSpeed speed, size_t bytes);
// The first (micro)frame boundary at or after t (kNone: t).
LinkTime FrameBoundaryAtOrAfter(ELinkSpeed speed, LinkTime t);
// When a transfer of this many bytes that may begin at begin has crossed (kNone: begin).
LinkTime CrossedAt(ELinkSpeed speed, LinkTime begin, size_t bytes);

// One direction of the link: its transfers cross one after the other, in the order given.
class CLinkDirection {
public:
    explicit CLinkDirection(ELinkSpeed speed) : speed_(speed) {}

    // When a transfer of this many bytes, ready at ready, has crossed: it begins once it is ready
    // and the one before it has crossed.
    LinkTime Cross(LinkTime ready, size_t bytes);

private:
    ELinkSpeed speed_;
    LinkTime free_{};
};

} // namespace Sim
