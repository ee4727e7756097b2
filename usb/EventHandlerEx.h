// CEventHandlerEx: an event handler that sends its events down a chain of handlers from any
// thread. Events are queued on the chain's head and travel on until a handler keeps them.
#pragma once

#include <atomic>
#include <cstdint>

#include <wx/event.h>

namespace Brakk {

class CEventHandlerEx : public wxEvtHandler {
public:
    explicit CEventHandlerEx(int32_t id);

    // The first handler that this object's events are queued on; null queues them on this object.
    void SetTarget(wxEvtHandler* handler);
    // Puts the handler at the head of the chain, in front of the current head (or this object).
    void PushHandler(wxEvtHandler* handler);
    // Takes the handler out of the chain and clears its links; false when it is not in it.
    bool RemoveHandler(wxEvtHandler* handler);

    // Stamps the event with this object's id and queues a copy of it on the head, with the
    // toolkit's thread-safe queue: callable from any thread.
    void PostEvent(wxEvent& event);

    int32_t GetHandlerId() const { return id_; }

private:
    wxEvtHandler* First();

    // Read by worker threads that post, changed on the user-interface thread.
    std::atomic<wxEvtHandler*> head_{nullptr};
    int32_t id_;
};

} // namespace Brakk
