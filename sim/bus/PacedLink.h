// CPacedLink: the instrument's bulk transfers paced as a USB 2.0 link would carry them, on the
// poll loop's timer queue. A transfer out is taken once it has crossed; a transfer in is sent
// once it has crossed, from no earlier than the end of the request it answers. Each direction
// keeps its order, and each transfer costs one timer.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>

#include "sim/bus/LinkPacing.h"
#include "sim/bus/TimerQueue.h"

namespace Sim {

class CPacedLink {
public:
    CPacedLink(ELinkSpeed speed, CTimerQueue& timers) : out_(speed), in_(speed), timers_(timers) {}
    CPacedLink(const CPacedLink&) = delete;
    CPacedLink& operator=(const CPacedLink&) = delete;

    // A transfer out of this many bytes that arrived at arrived: take runs once it has crossed and
    // every transfer before it has been taken. One is taken per turn of the loop, so that what it
    // asks for at once (a restart) is done before the next is taken.
    void Receive(LinkTime arrived, size_t bytes, std::function<void()> take);
    // A transfer in of this many bytes, ready at ready: send runs once it has crossed.
    void Send(LinkTime ready, size_t bytes, std::function<void()> send);
    // Where the answers made now count from: the time the transfer being taken crossed, while
    // its take runs; else the timer queue's now.
    LinkTime AnswersFrom() const;

private:
    struct CArriving {
        LinkTime crossed;
        std::function<void()> take;
    };

    void TakeFirst();

    CLinkDirection out_;
    CLinkDirection in_;
    CTimerQueue& timers_;
    // The transfers out that have arrived and are not taken yet; a timer waits for the first.
    std::deque<CArriving> arriving_;
    std::optional<LinkTime> taking_;
};

} // namespace Sim
