// The events that carry the USB layer's reports to the user-interface thread: CEvent names the
// slot and the sending stream, CResultEvent adds an operation's result, CIOEvent a transfer with
// its own copy of the bytes. Each clones itself, since the toolkit's queue keeps a clone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <wx/event.h>

#include "usb/USBResult.h"

namespace Brakk::USB {

class CStreamDuplex;

class CEvent : public wxEvent {
public:
    explicit CEvent(wxEventType type = wxEVT_NULL, int32_t slot = -1, CStreamDuplex* stream = nullptr,
                    std::string text = {});

    wxEvent* Clone() const override { return new CEvent(*this); }

    int32_t GetSlot() const { return slot_; }
    CStreamDuplex* GetStream() const { return stream_; }
    const std::string& GetText() const { return text_; }
    void SetText(const std::string& text) { text_ = text; }

private:
    int32_t slot_;
    CStreamDuplex* stream_;  // none for the factory's events
    std::string text_;
};

class CResultEvent : public CEvent {
public:
    using CEvent::CEvent;

    wxEvent* Clone() const override { return new CResultEvent(*this); }

    const CUSBResult& GetResult() const { return result_; }
    void SetResult(const CUSBResult& result) { result_ = result; }

private:
    CUSBResult result_;
};

class CIOEvent : public CResultEvent {
public:
    using CResultEvent::CResultEvent;

    wxEvent* Clone() const override { return new CIOEvent(*this); }

    // Drops the bytes held so far and keeps a copy of the given ones; none when data is null or
    // length is not above 0. The length is kept as given: a write's event carries its count alone.
    void SetData(const uint8_t* data, int32_t length);
    // The copy of the bytes, or null when the event carries none. The copy is the event's own, so
    // its receiver may check a frame in place.
    const uint8_t* GetData() const { return data_.empty() ? nullptr : data_.data(); }
    uint8_t* GetData() { return data_.empty() ? nullptr : data_.data(); }
    int32_t GetLength() const { return length_; }
    int32_t GetTag() const { return tag_; }
    void SetTag(int32_t tag) { tag_ = tag; }
    int32_t GetSequence() const { return sequence_; }
    void SetSequence(int32_t sequence) { sequence_ = sequence; }

private:
    std::vector<uint8_t> data_;
    int32_t length_ = 0;
    int32_t tag_ = 0;
    int32_t sequence_ = -1;
};

} // namespace Brakk::USB
