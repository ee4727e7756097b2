// The terms in which a message's Fields describe its payload: a field's width in bits, and what a
// list's count says of its entries when the count is above the room the list has for them.
#pragma once

namespace Vaskel::Port {

// A field's width on the wire, 1 to 32 bits. It is fixed when the layout is compiled: a width
// outside that range does not compile.
class CWidth {
public:
    consteval CWidth(unsigned bits) : bits_(bits)
    {
        if (bits == 0 || bits > 32) {
            throw "a field is 1 to 32 bits wide";
        }
    }

    unsigned Bits() const { return bits_; }

private:
    unsigned bits_;
};

// A list is a count and then its entries. Up to the room (the size of the list's array), count
// entries follow the count; the rule says what a count above the room carries.
enum class ECountRule {
    // As many entries as there is room for. The count goes out as stored; a reader keeps the
    // room as the count.
    kRoomAtMost,
    // No entry at all. A reader keeps the count and reads no entry, but still requires the frame
    // to hold the entries and the trailer that the count promises, so that a count larger than
    // the frame marks the message short.
    kNoneAboveRoom,
};

} // namespace Vaskel::Port
