// What a virtual instrument is when it is switched on: its installed software, its mode, its
// update area, and the faults it has been told to show, one switch per fault.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Sim {

// One request of the host, named by its protocol number and message id, and by which of the
// requests with that id: 0 every one, n only the n-th since the instrument was switched on,
// counting from 1 and on across restarts.
struct CRequestRef {
    uint32_t protocol = 0;
    uint32_t msgId = 0;
    uint32_t occurrence = 0;

    // True when this names the request in hand, whose occurrence is its own count.
    bool Names(const CRequestRef& request) const
    {
        return protocol == request.protocol && msgId == request.msgId &&
               (occurrence == 0 || occurrence == request.occurrence);
    }
};

struct CInstrumentFaults {
    bool noMaxMessageSize = false;      // the description gives no largest frame size (0)
    bool noVersion = false;             // version-spec replies carry kind 3, no version
    bool refuseUpdateMode = false;      // a restart into update mode comes back in normal mode
    bool noITProtocol = false;          // the update mode does not offer image transfer
    bool noUIProtocol = false;          // no display protocol in any mode
    bool uiWithoutText = false;         // the display lists no text element
    bool emptyUpdateArea = false;       // the info reply's list 0 is empty
    bool zeroBlockSize = false;         // the info reply gives an erase block size of 0
    std::optional<CRequestRef> failRequest;  // this request is answered with failStatus
    uint32_t failStatus = 1;
    std::optional<CRequestRef> silentRequest;    // this request gets no answer at all
    std::optional<CRequestRef> corruptReplyTo;   // the answer to this request has a bad CRC
    std::optional<CRequestRef> wrongReplyTo;     // this request is answered with another message
    std::optional<CRequestRef> badLengthReplyTo; // the answer's length field is one too many (its CRC right)
    std::optional<CRequestRef> shortReplyTo;     // the answer is cut to half its length
    std::optional<CRequestRef> unplugOn;         // leaves the bus for good on this request, unanswered
    std::optional<CRequestRef> brokenPacketOn;   // a packet that breaks the bus contract goes in place of the answer
    std::optional<CRequestRef> powerCutOn;       // the power goes as this request arrives, unanswered
    bool noComeBack = false;            // a restart leaves the bus for good instead of rejoining
    int leaveAfterChunks = -1;          // leaves the bus on this data request (counting from 1)
    std::optional<uint16_t> comeBackVersion;     // reported after the restart into the new OS
    std::optional<uint16_t> comeBackBuild;
    uint32_t latencyMs = 0;             // added before every answer
};

struct CInstrumentConfig {
    std::string productName = "Zenthe Arc 4";
    uint16_t productId = 36;            // the USB product id its description gives
    uint16_t osVersion = 120;
    uint16_t osBuild = 700;
    uint16_t bootVersion = 105;
    uint16_t bootBuild = 12;
    bool updateMode = false;            // switched on in update mode
    uint32_t maxMessageSize = 16384;    // largest frame it takes, in bytes
    uint32_t updateAddress = 0x20000;
    uint32_t eraseBlockSize = 65536;
    uint32_t eraseBlockCount = 64;
    uint32_t bootTimeMs = 200;          // gone from the bus this long on a restart
    CInstrumentFaults faults;
};

} // namespace Sim
