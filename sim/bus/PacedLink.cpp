#include "sim/bus/PacedLink.h"

#include <algorithm>
#include <utility>

namespace Sim {

void CPacedLink::Receive(LinkTime arrived, size_t bytes, std::function<void()> take)
{
    arriving_.push_back({out_.Cross(arrived, bytes), std::move(take)});
    if (arriving_.size() == 1) {
        timers_.At(arriving_.front().crossed, [this] { TakeFirst(); });
    }
}

// The first stays queued while it is taken, so that the queue is never empty while this timer
// runs. The next one's timer is queued after the take, and no earlier than this turn: what the
// take queued for now runs first.
void CPacedLink::TakeFirst()
{
    taking_ = arriving_.front().crossed;
    const std::function<void()> take = std::move(arriving_.front().take);
    take();
    taking_.reset();
    arriving_.pop_front();
    if (!arriving_.empty()) {
        timers_.At(std::max(arriving_.front().crossed, timers_.Now()), [this] { TakeFirst(); });
    }
}

void CPacedLink::Send(LinkTime ready, size_t bytes, std::function<void()> send)
{
    timers_.At(in_.Cross(ready, bytes), std::move(send));
}

LinkTime CPacedLink::AnswersFrom() const
{
    return taking_ ? *taking_ : timers_.Now();
}

} // namespace Sim
