/*
 * Links handlers into a two-way chain behind an atomic head, where a null head stands for this
 * object. Posting reads the head once and queues a copy there.
 */
#include "usb/EventHandlerEx.h"

namespace Brakk {

CEventHandlerEx::CEventHandlerEx(int32_t id) : id_(id) {}

void CEventHandlerEx::SetTarget(wxEvtHandler* handler)
{
    head_ = handler;
}

wxEvtHandler* CEventHandlerEx::First()
{
    // A single load, so the pointer tested is the pointer returned even when the head changes
    // meanwhile.
    wxEvtHandler* head = head_;
    return head != nullptr ? head : this;
}

void CEventHandlerEx::PushHandler(wxEvtHandler* handler)
{
    wxEvtHandler* first = First();
    // The links come before the new head, so an event queued on it finds the rest of the chain.
    handler->SetNextHandler(first);
    first->SetPreviousHandler(handler);
    head_ = handler;
}

bool CEventHandlerEx::RemoveHandler(wxEvtHandler* handler)
{
    wxEvtHandler* previous = nullptr;
    for (wxEvtHandler* current = First(); current != nullptr; current = current->GetNextHandler()) {
        if (current != handler) {
            previous = current;
            continue;
        }
        wxEvtHandler* next = handler->GetNextHandler();
        if (previous != nullptr) {
            previous->SetNextHandler(next);
        } else {
            head_ = next;
        }
        if (next != nullptr) {
            next->SetPreviousHandler(previous);
        }
        handler->SetNextHandler(nullptr);
        handler->SetPreviousHandler(nullptr);
        return true;
    }
    return false;
}

void CEventHandlerEx::PostEvent(wxEvent& event)
{
    event.SetId(id_);
    // QueueEvent takes ownership of the clone, so the caller's event may live on the stack.
    First()->QueueEvent(event.Clone());
}

} // namespace Brakk
