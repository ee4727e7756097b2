/*
 * Turns the program's arguments into a CProgramOptions by way of one table. Each entry couples an
 * option's name, placeholder and help text with a function that checks the value and writes it
 * into the options. ParseOptions looks the option up, finds its value and calls that function;
 * UsageText prints the same table, so an entry added there is both accepted and listed. The small
 * builders before the table make most of those functions, and a false from one of them becomes the
 * error text that ParseOptions returns in place of options.
 */
#include "sim/program/ProgramOptions.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>

#include "platform/bus/BusFormat.h"
#include "platform/bus/DriverInterface.h"
#include "port/Frame.h"

namespace Sim {

namespace {

// A restart outlasts the host's 250 ms debounce of bus changes.
constexpr uint32_t kProgramBootTimeMs = 1000;

// An option's work on the options; false when its value is not one it takes.
using CApply = std::function<bool(CProgramOptions&, const std::string&)>;

// One row of the table. Rows are filled by position, so the order of the fields matters. A null
// value does two jobs: ParseOptions then refuses a value for the option, and UsageText prints the
// name alone.
struct COption {
    const char* name;
    const char* value;  // the value's placeholder, null for a switch
    const char* help;
    // Gets an empty string for a switch. Whatever it stored before returning false is lost, as
    // ParseOptions then returns only an error.
    CApply apply;
};

// Reads an unsigned decimal number and gives nothing unless the whole text is one number within
// [least, most]. from_chars skips no spaces and takes no plus sign, and for an unsigned type no
// minus sign, so " 5", "+5" and "-5" are all refused.
std::optional<uint64_t> Number(const std::string& text, uint64_t least, uint64_t most)
{
    uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // stop != end catches trailing text: "12ms" reads as 12 without an error, but stop then points
    // at the m. A number too large for 64 bits comes back as an error, not as a wrapped value.
    if (text.empty() || error != std::errc{} || stop != end || value < least || value > most) {
        return std::nullopt;
    }
    return value;
}

// Hands a number within [least, most] to set as a T.
template <class T>
CApply Store(std::function<void(CProgramOptions&, T)> set, uint64_t least = 0,
             uint64_t most = std::numeric_limits<T>::max())
{
    // The captures are copies because the function outlives this call, living on in the table.
    // With the default upper limit the cast below cannot cut a number short: 65536 for a uint16_t
    // option is refused and does not become 0.
    return [set, least, most](CProgramOptions& options, const std::string& text) {
        const auto value = Number(text, least, most);
        if (value) {
            set(options, static_cast<T>(*value));
        }
        return value.has_value();
    };
}

// Makes the function of a switch. field hands back a reference into the options it is given, which
// is why the table's lambdas spell out bool& as their result: without it they would return a bool
// by value, which this parameter does not take.
CApply Set(std::function<bool&(CProgramOptions&)> field)
{
    return [field](CProgramOptions& options, const std::string&) {
        field(options) = true;
        return true;
    };
}

// protocol:msgid[@occurrence], the protocol by number or as ctrl, it or ui.
std::optional<CRequestRef> Request(const std::string& text)
{
    // For "it:5@2" colon is 2 and at is 4, so the message id is the 4 - 2 - 1 = 1 character after
    // the colon, and the occurrence is what follows the @. An @ before the colon is refused first,
    // as that subtraction would wrap around.
    const size_t colon = text.find(':');
    const size_t at = text.find('@');
    if (colon == std::string::npos || (at != std::string::npos && at < colon)) {
        return std::nullopt;
    }
    const std::string protocol = text.substr(0, colon);
    const std::string msgId = text.substr(colon + 1, at == std::string::npos ? std::string::npos : at - colon - 1);
    CRequestRef request;
    // The names match in lower case only, and other text has to be a slot number below
    // kProtocolSlots. An empty protocol, as in ":5", fails in Number.
    if (protocol == "ctrl") {
        request.protocol = Vaskel::Port::kProtocolCtrl;
    } else if (protocol == "it") {
        request.protocol = Vaskel::Port::kProtocolIT;
    } else if (protocol == "ui") {
        request.protocol = Vaskel::Port::kProtocolUI;
    } else if (const auto number = Number(protocol, 0, Vaskel::Port::kProtocolSlots - 1)) {
        request.protocol = static_cast<uint32_t>(*number);
    } else {
        return std::nullopt;
    }
    const auto id = Number(msgId, 0, std::numeric_limits<uint32_t>::max());
    if (!id) {
        return std::nullopt;
    }
    request.msgId = static_cast<uint32_t>(*id);
    // Without an @ the occurrence keeps the value that CRequestRef starts with. With one it counts
    // from 1, so "it:5@0" is refused, and so is "it:5@" with nothing after the sign.
    if (at != std::string::npos) {
        const auto occurrence = Number(text.substr(at + 1), 1, std::numeric_limits<uint32_t>::max());
        if (!occurrence) {
            return std::nullopt;
        }
        request.occurrence = static_cast<uint32_t>(*occurrence);
    }
    return request;
}

// Makes the function of an option that names a request. Such an option has a field of its own that
// holds one request: given twice, it keeps the later one, while different options add up. Refused
// text leaves the field as it was.
CApply StoreRequest(std::function<std::optional<CRequestRef>&(CProgramOptions&)> field)
{
    return [field](CProgramOptions& options, const std::string& text) {
        const auto request = Request(text);
        if (request) {
            field(options) = request;
        }
        return request.has_value();
    };
}

// Tries the short names first, in their exact spelling, and reads the text as a GUID only when
// none fits. The class changes only on success.
bool StoreClass(CProgramOptions& options, const std::string& text)
{
    const std::pair<const char*, const Platform::CGuid*> named[] = {
        {"generic", &Platform::kClassGeneric},
        {"trace", &Platform::kClassTrace},
        {"patchbay-q2", &Platform::kClassPatchbayQ2},
        {"bellow", &Platform::kClassBellow},
    };
    for (const auto& [name, guid] : named) {
        if (text == name) {
            options.bus.interfaceClass = *guid;
            return true;
        }
    }
    const auto guid = Platform::CGuid::Parse(text);
    if (guid) {
        options.bus.interfaceClass = *guid;
    }
    return guid.has_value();
}

// Tests the name by building a socket name from it and reading that back. The generic class serves
// the test only, so the result does not depend on whether --class comes before or after --name.
bool StoreName(CProgramOptions& options, const std::string& text)
{
    // A name that makes a device interface's file name is a name the bus takes.
    if (!Platform::Bus::ClassOfSocketName(Platform::Bus::SocketName(Platform::kClassGeneric, text))) {
        return false;
    }
    options.bus.unique = text;
    return true;
}

// Takes the listed speeds by exact name and refuses the rest, so "full" is a bad value and does
// not fall back to no pacing.
bool StoreLink(CProgramOptions& options, const std::string& text)
{
    const std::pair<const char*, ELinkSpeed> named[] = {
        {"none", ELinkSpeed::kNone},
        {"full-speed", ELinkSpeed::kFull},
        {"high-speed", ELinkSpeed::kHigh},
    };
    for (const auto& [name, speed] : named) {
        if (text == name) {
            options.bus.link = speed;
            return true;
        }
    }
    return false;
}

// Built on the first call and kept until the program ends, so the pointer that ParseOptions takes
// to an entry stays valid. The order here is the order of the help text. Defaults named in the
// help are plain text: changing one, such as the 1000 ms of kProgramBootTimeMs, means changing its
// help line too.
const std::vector<COption>& Options()
{
    using O = CProgramOptions;
    // The second argument of Store, where there is one, is the least value accepted; without it 0
    // passes. So --held-on-open, which counts from 1, refuses 0, while --boot-time takes it.
    static const std::vector<COption> options = {
        {"--bus", "DIR", "the bus directory (else the default one)",
         [](O& o, const std::string& text) {
             // An empty directory is stored and then refused; the error takes the place of the
             // options, so no caller sees it.
             o.bus.directory = text;
             return !text.empty();
         }},
        {"--name", "UNIQUE", "the unique part of the socket's name (A-Z a-z 0-9 . _ -; default arc4-<pid>)",
         StoreName},
        {"--class", "CLASS", "generic, trace, patchbay-q2, bellow or a GUID: the class it is listed under",
         StoreClass},
        {"--product-id", "N", "the USB product id (default 36)",
         Store<uint16_t>([](O& o, uint16_t v) { o.config.productId = v; })},
        {"--os-version", "N", "the installed OS version, in hundredths (default 120)",
         Store<uint16_t>([](O& o, uint16_t v) { o.config.osVersion = v; })},
        {"--os-build", "N", "the installed OS build (default 700)",
         Store<uint16_t>([](O& o, uint16_t v) { o.config.osBuild = v; })},
        {"--update-mode", nullptr, "start in update mode", Set([](O& o) -> bool& { return o.config.updateMode; })},
        {"--boot-time", "MS", "how long a restart keeps it off the bus (default 1000)",
         Store<uint32_t>([](O& o, uint32_t v) { o.config.bootTimeMs = v; })},
        {"--max-message-size", "N", "the largest frame it takes, in bytes (default 16384)",
         Store<uint32_t>([](O& o, uint32_t v) { o.config.maxMessageSize = v; }, Vaskel::Port::kMinFrameSize)},
        {"--held", nullptr, "act as held by another program: refuse every open",
         Set([](O& o) -> bool& { return o.bus.held; })},
        {"--held-on-open", "N", "act as held by another program on the N-th open only (counting from 1)",
         Store<uint32_t>([](O& o, uint32_t v) { o.bus.heldOnOpen = v; }, 1)},
        {"--held-after-restart", "MS", "act as held by another program for MS ms each time it is back from a restart",
         Store<uint32_t>([](O& o, uint32_t v) { o.bus.heldAfterRestartMs = v; }, 1)},
        {"--legacy-driver", nullptr, "answer with the legacy driver's name",
         Set([](O& o) -> bool& { return o.bus.legacyDriver; })},
        {"--unplug-after-data", "N", "leave the bus for good on the N-th data request of a transfer",
         Store<int>([](O& o, int v) { o.config.faults.leaveAfterChunks = v; }, 1)},
        {"--no-max-message-size", nullptr, "describe no largest frame size (0)",
         Set([](O& o) -> bool& { return o.config.faults.noMaxMessageSize; })},
        {"--no-version", nullptr, "answer version queries without a version",
         Set([](O& o) -> bool& { return o.config.faults.noVersion; })},
        {"--refuse-update-mode", nullptr, "come back from a restart into update mode in normal mode",
         Set([](O& o) -> bool& { return o.config.faults.refuseUpdateMode; })},
        {"--no-it", nullptr, "offer no image transfer in update mode",
         Set([](O& o) -> bool& { return o.config.faults.noITProtocol; })},
        {"--no-ui", nullptr, "offer no display protocol",
         Set([](O& o) -> bool& { return o.config.faults.noUIProtocol; })},
        {"--ui-without-text", nullptr, "list no text element on the display",
         Set([](O& o) -> bool& { return o.config.faults.uiWithoutText; })},
        {"--empty-update-area", nullptr, "describe an empty update area",
         Set([](O& o) -> bool& { return o.config.faults.emptyUpdateArea; })},
        {"--zero-block-size", nullptr, "describe an erase block size of 0",
         Set([](O& o) -> bool& { return o.config.faults.zeroBlockSize; })},
        {"--fail", "REQ", "answer this request with the failure status",
         StoreRequest([](O& o) -> std::optional<CRequestRef>& { return o.config.faults.failRequest; })},
        {"--fail-status", "S", "the failure status (default 1)",
         Store<uint32_t>([](O& o, uint32_t v) { o.config.faults.failStatus = v; })},
        {"--silent", "REQ", "answer this request not at all",
         StoreRequest([](O& o) -> std::optional<CRequestRef>& { return o.config.faults.silentRequest; })},
        {"--corrupt-reply", "REQ", "answer this request with a bad CRC",
         StoreRequest([](O& o) -> std::optional<CRequestRef>& { return o.config.faults.corruptReplyTo; })},
        {"--wrong-reply", "REQ", "answer this request with another message",
         StoreRequest([](O& o) -> std::optional<CRequestRef>& { return o.config.faults.wrongReplyTo; })},
        {"--bad-length-reply", "REQ", "answer this request with a length field one too many (CRC right)",
         StoreRequest([](O& o) -> std::optional<CRequestRef>& { return o.config.faults.badLengthReplyTo; })},
        {"--short-reply", "REQ", "answer this request with its frame cut to half its length",
         StoreRequest([](O& o) -> std::optional<CRequestRef>& { return o.config.faults.shortReplyTo; })},
        {"--unplug-on", "REQ", "leave the bus for good when this request comes, unanswered",
         StoreRequest([](O& o) -> std::optional<CRequestRef>& { return o.config.faults.unplugOn; })},
        {"--broken-packet-on", "REQ", "send a packet that breaks the bus contract in place of this request's answer",
         StoreRequest([](O& o) -> std::optional<CRequestRef>& { return o.config.faults.brokenPacketOn; })},
        {"--power-cut-on", "REQ", "lose power the moment this request comes: no answer, no unplugging, the socket left",
         StoreRequest([](O& o) -> std::optional<CRequestRef>& { return o.config.faults.powerCutOn; })},
        {"--no-come-back", nullptr, "leave the bus for good when asked to restart, never rejoining",
         Set([](O& o) -> bool& { return o.config.faults.noComeBack; })},
        {"--come-back-version", "N", "the OS version it reports after installing an image",
         Store<uint16_t>([](O& o, uint16_t v) { o.config.faults.comeBackVersion = v; })},
        {"--come-back-build", "N", "the OS build it reports after installing an image",
         Store<uint16_t>([](O& o, uint16_t v) { o.config.faults.comeBackBuild = v; })},
        {"--latency", "MS", "wait this long before every answer",
         Store<uint32_t>([](O& o, uint32_t v) { o.config.faults.latencyMs = v; })},
        {"--link", "SPEED",
         "pace bulk transfers as a USB 2.0 link would: high-speed, full-speed or none (default)",
         StoreLink},
        {"--state", "FILE", "keep what flash keeps in FILE (and FILE.area), and start from it when it is there",
         [](O& o, const std::string& text) {
             // An empty name would mean that nothing is kept, so "--state=" is refused instead of
             // quietly turning the state file off.
             o.stateFile = text;
             return !text.empty();
         }},
        {"--quiet", nullptr, "print no display lines", Set([](O& o) -> bool& { return o.quiet; })},
        {"--help", nullptr, "print this text", Set([](O& o) -> bool& { return o.help; })},
    };
    return options;
}

} // namespace

// Applies the arguments from left to right, so a later one overrides an earlier one for the same
// field, and stops at the first error. --help only sets a flag: arguments after it are still
// checked, and an error among them wins over the help text.
std::variant<CProgramOptions, std::string> ParseOptions(const std::vector<std::string>& args,
                                                        const std::string& defaultName)
{
    CProgramOptions options;
    // This and the default name are set before the arguments are read, so that --boot-time and
    // --name can replace them.
    options.config.bootTimeMs = kProgramBootTimeMs;
    options.bus.unique = defaultName;
    for (size_t i = 0; i < args.size(); ++i) {
        // --option VALUE and --option=VALUE alike.
        const size_t equals = args[i].find('=');
        // Splits at the first = only: "--state=a=b" gives the name --state and the value "a=b".
        // Without an = the whole argument is the name.
        const std::string name = args[i].substr(0, equals);
        const COption* option = nullptr;
        // The whole name has to match; a shortened one such as "--prod" is unknown.
        for (const COption& known : Options()) {
            if (name == known.name) {
                option = &known;
            }
        }
        if (option == nullptr) {
            return "unknown option " + name;
        }
        std::string value;
        if (option->value == nullptr) {
            // It is the = that counts: "--quiet=" is refused even with nothing after the sign.
            if (equals != std::string::npos) {
                return name + " takes no value";
            }
        } else if (equals != std::string::npos) {
            value = args[i].substr(equals + 1);
        } else if (i + 1 < args.size()) {
            // Takes the next argument as the value, whatever it looks like, and steps over it: in
            // "--bus --quiet" the directory is "--quiet" and the switch is not set.
            value = args[++i];
        } else {
            return name + " needs a value " + option->value;
        }
        if (!option->apply(options, value)) {
            // The quotes make an empty value visible in the message.
            return "bad value for " + name + ": '" + value + "'";
        }
    }
    return options;
}

std::string UsageText()
{
    std::string text =
        "Usage: arc4-instrument [OPTION]...\n"
        "A virtual Zenthe Arc 4 on the virtual USB bus. It prints its display's lines, and\n"
        "'ready <device path>' once it is on the bus; SIGINT or SIGTERM (on Windows Ctrl+C,\n"
        "Ctrl+Break or closing its console) unplugs it and ends it.\n"
        "It prints '[installed OS <version> build <build>]' after 'ready', after every restart and\n"
        "when it ends, and a note for each answer a fault took away ('[silent on P:M@N]',\n"
        "'[unplugged on P:M@N]', '[broken packet on P:M@N]', '[never coming back]'), --quiet or not.\n"
        "REQ names a request as protocol:msgid[@occurrence], the protocol as ctrl, it, ui or a number.\n\n";
    for (const COption& option : Options()) {
        std::string left = std::string("  ") + option.name + (option.value ? std::string(" ") + option.value : "");
        // Pads the left column to 28 characters so that the help texts line up: "  --bus DIR" has
        // 11 and gets 17 spaces. An entry of 27 or more still gets one space, so the two columns
        // cannot run together.
        left.resize(std::max<size_t>(left.size() + 1, 28), ' ');
        text += left + option.help + "\n";
    }
    return text;
}

} // namespace Sim
