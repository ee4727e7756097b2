// The program's command line: each option lands in its field, values are checked, and what the
// program cannot use is refused with a reason.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "platform/bus/DriverInterface.h"
#include "sim/program/ProgramOptions.h"

using namespace Sim;

namespace {

// One row of the table: the words of a command line, and a check that holds when the parsed
// options carry what those words ask for.
struct OptionCase {
    std::vector<std::string> args;
    std::function<bool(const CProgramOptions&)> holds;
};

// False when no request was set at all, so an option that was accepted but not stored fails its
// case. An occurrence of 0 stands for a request written without "@".
bool Names(const std::optional<CRequestRef>& request, uint32_t protocol, uint32_t msgId, uint32_t occurrence)
{
    return request && request->protocol == protocol && request->msgId == msgId && request->occurrence == occurrence;
}

} // namespace

// With no words to parse, the second argument of ParseOptions becomes the instrument's unique
// name, and the other fields keep their defaults.
TEST(ProgramOptions, DefaultsForTheBus)
{
    const auto parsed = ParseOptions({}, "arc4-77");
    ASSERT_TRUE(std::holds_alternative<CProgramOptions>(parsed));
    const CProgramOptions& options = std::get<CProgramOptions>(parsed);
    EXPECT_EQ(options.bus.unique, "arc4-77");
    EXPECT_TRUE(options.bus.directory.empty());
    EXPECT_EQ(options.bus.interfaceClass, Platform::kClassGeneric);
    EXPECT_EQ(options.config.bootTimeMs, 1000u) << "longer than the host's debounce";
    EXPECT_EQ(options.config.productId, 36);
    EXPECT_FALSE(options.quiet || options.help || options.bus.held || options.bus.legacyDriver);
    EXPECT_EQ(options.bus.link, ELinkSpeed::kNone);
}

// Covers both ways to give a value, as the next word and after "=", and several options on one
// command line.
TEST(ProgramOptions, EachOptionSetsItsField)
{
    // A request is written protocol:message@occurrence: "it:4@2" gives protocol 2, message 4,
    // occurrence 2, and "ui:4" gives 6, 4, 0. The names it, ui and ctrl stand for 2, 6 and 7, and
    // a number does as well, as in "7:0". Some rows sit on a limit whose other side is refused in
    // the next test: 65535 for a build, 18 for the message size. A class id in capitals comes back
    // in small letters, and of two --link options the later one counts.
    const std::vector<OptionCase> cases = {
        {{"--bus", "/tmp/b"}, [](const auto& o) { return o.bus.directory == "/tmp/b"; }},
        {{"--name=left.1_x"}, [](const auto& o) { return o.bus.unique == "left.1_x"; }},
        {{"--class", "trace"}, [](const auto& o) { return o.bus.interfaceClass == Platform::kClassTrace; }},
        {{"--class", "patchbay-q2"}, [](const auto& o) { return o.bus.interfaceClass == Platform::kClassPatchbayQ2; }},
        {{"--class", "00112233-4455-6677-8899-AABBCCDDEEFF"},
         [](const auto& o) { return o.bus.interfaceClass.ToString() == "00112233-4455-6677-8899-aabbccddeeff"; }},
        {{"--os-version", "131", "--os-build", "65535"},
         [](const auto& o) { return o.config.osVersion == 131 && o.config.osBuild == 65535; }},
        {{"--update-mode"}, [](const auto& o) { return o.config.updateMode; }},
        {{"--boot-time", "0"}, [](const auto& o) { return o.config.bootTimeMs == 0; }},
        {{"--max-message-size", "18"}, [](const auto& o) { return o.config.maxMessageSize == 18; }},
        {{"--product-id", "4"}, [](const auto& o) { return o.config.productId == 4; }},
        {{"--held", "--legacy-driver", "--quiet"},
         [](const auto& o) { return o.bus.held && o.bus.legacyDriver && o.quiet; }},
        {{"--unplug-after-data", "3"}, [](const auto& o) { return o.config.faults.leaveAfterChunks == 3; }},
        {{"--no-max-message-size", "--no-version", "--refuse-update-mode", "--no-it", "--no-ui", "--ui-without-text",
          "--empty-update-area", "--zero-block-size"},
         [](const auto& o) {
             // All eight switches share one command line, so this also shows that none of them
             // takes the next word as its value. A failure here doesn't tell which flag is
             // missing.
             const CInstrumentFaults& f = o.config.faults;
             return f.noMaxMessageSize && f.noVersion && f.refuseUpdateMode && f.noITProtocol && f.noUIProtocol &&
                    f.uiWithoutText && f.emptyUpdateArea && f.zeroBlockSize;
         }},
        {{"--fail", "it:4@2", "--fail-status", "99"},
         [](const auto& o) { return Names(o.config.faults.failRequest, 2, 4, 2) && o.config.faults.failStatus == 99; }},
        {{"--silent", "7:0"}, [](const auto& o) { return Names(o.config.faults.silentRequest, 7, 0, 0); }},
        {{"--corrupt-reply", "ui:4"}, [](const auto& o) { return Names(o.config.faults.corruptReplyTo, 6, 4, 0); }},
        {{"--wrong-reply=ctrl:6@1"}, [](const auto& o) { return Names(o.config.faults.wrongReplyTo, 7, 6, 1); }},
        {{"--come-back-version", "129", "--come-back-build", "5"},
         [](const auto& o) { return o.config.faults.comeBackVersion == 129 && o.config.faults.comeBackBuild == 5; }},
        {{"--bad-length-reply", "it:8@3", "--short-reply", "ui:0", "--unplug-on", "ctrl:4"},
         [](const auto& o) {
             // Three requests given together must each reach their own field. Message 0 in "ui:0"
             // is a real message id, told apart from no request by the optional.
             return Names(o.config.faults.badLengthReplyTo, 2, 8, 3) && Names(o.config.faults.shortReplyTo, 6, 0, 0) &&
                    Names(o.config.faults.unplugOn, 7, 4, 0);
         }},
        {{"--broken-packet-on", "it:4@7"}, [](const auto& o) { return Names(o.config.faults.brokenPacketOn, 2, 4, 7); }},
        {{"--broken-packet-on=ctrl:0"}, [](const auto& o) { return Names(o.config.faults.brokenPacketOn, 7, 0, 0); }},
        {{"--no-come-back"}, [](const auto& o) { return o.config.faults.noComeBack; }},
        {{"--held-on-open", "2"}, [](const auto& o) { return o.bus.heldOnOpen == 2u && !o.bus.held; }},
        {{"--held-after-restart", "1200"}, [](const auto& o) { return o.bus.heldAfterRestartMs == 1200u && !o.bus.held; }},
        {{"--latency", "40"}, [](const auto& o) { return o.config.faults.latencyMs == 40; }},
        {{"--link", "high-speed"}, [](const auto& o) { return o.bus.link == ELinkSpeed::kHigh; }},
        {{"--link=full-speed"}, [](const auto& o) { return o.bus.link == ELinkSpeed::kFull; }},
        {{"--link", "full-speed", "--link", "none"}, [](const auto& o) { return o.bus.link == ELinkSpeed::kNone; }},
        {{"--help"}, [](const auto& o) { return o.help; }},
    };
    for (const OptionCase& c : cases) {
        const auto parsed = ParseOptions(c.args, "arc4-1");
        // The reason is read from the variant only when the assertion fails, since gtest evaluates
        // the streamed text only then; on success that std::get would throw. A refused row ends
        // the test here, as there are no options to check.
        ASSERT_TRUE(std::holds_alternative<CProgramOptions>(parsed)) << c.args[0] << ": " << std::get<std::string>(parsed);
        // A wrong field is only noted, so the remaining rows still run.
        EXPECT_TRUE(c.holds(std::get<CProgramOptions>(parsed))) << c.args[0];
    }
}

// A refusal is the string alternative of the result, so no half-filled options come back with it.
TEST(ProgramOptions, RefusesWhatItCannotUse)
{
    // The rows cover unknown and stray words, missing and empty values, numbers out of range or
    // with something after them ("12x"), and values given to switches ("--held=yes"). A written
    // occurrence starts at 1: "it:4@0" is refused although a request without "@" is stored with 0.
    // Zero is refused for --held-on-open, --held-after-restart and --unplug-after-data, but taken
    // for --boot-time. Link names must match in case, so "High-Speed" fails where "high-speed"
    // passes.
    const std::vector<std::vector<std::string>> refused = {
        {"--bogus"},
        {"extra"},
        {"--os-version"},
        {"--os-version", "65536"},
        {"--os-version", "-1"},
        {"--os-build", "12x"},
        {"--boot-time", ""},
        {"--max-message-size", "17"},
        {"--unplug-after-data", "0"},
        {"--name", "a/b"},
        {"--name", ""},
        {"--bus", ""},
        {"--class", "keyboard"},
        {"--class", "00112233-4455-6677-8899"},
        {"--fail", "it"},
        {"--fail", "it:"},
        {"--fail", "midi:4"},
        {"--fail", "15:4"},
        {"--fail", "it:4@0"},
        {"--fail", "it:4@"},
        {"--silent", "@2:4"},
        {"--held=yes"},
        {"--held-on-open", "0"},
        {"--held-after-restart", "0"},
        {"--unplug-on", "it"},
        {"--short-reply"},
        {"--broken-packet-on"},
        {"--broken-packet-on", "ctrl:0@0"},
        {"--no-come-back=1"},
        {"--link"},
        {"--link", "super-speed"},
        {"--link", "High-Speed"},
    };
    for (const auto& args : refused) {
        const auto parsed = ParseOptions(args, "arc4-1");
        // Some rows have a single word, so the second is printed only where there is one.
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << args[0] << " " << (args.size() > 1 ? args[1] : "");
        // Only the presence of a reason is checked, so its wording can change without touching
        // this test.
        EXPECT_FALSE(std::get<std::string>(parsed).empty());
    }
}
