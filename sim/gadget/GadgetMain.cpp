// arc4-gadget: one virtual Zenthe Arc 4 as a USB device of the kernel's own gadget framework,
// through GadgetFS, so that a host on the same kernel (the dummy host controller) or across a cable
// enumerates and opens it as a real one. It takes arc4-instrument's options about the instrument
// (its versions, mode, boot time, faults, --state) and its place: --gadgetfs DIR where GadgetFS is
// mounted (default /dev/gadget), --name the serial number. Exit status 2 for bad options, 1 when
// GadgetFS cannot be used or its flash kept, 0 when it was stopped, left the bus for good or lost
// its power.
#include <cstdio>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "sim/gadget/GadgetInstrument.h"
#include "sim/program/ProgramOptions.h"
#include "sim/program/StateFile.h"
#include "sim/program/StopSignals.h"

namespace {

constexpr const char* kDefaultSerial = "A4-000001";

// What only the virtual bus has: on USB another program's hold is the host's claim, and the link
// is the controller's.
constexpr const char* kBusOnly[] = {"--bus", "--class", "--link", "--legacy-driver", "--held", "--held-on-open",
                                    "--held-after-restart", "--broken-packet-on"};

void Print(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

int Serve(const Sim::CProgramOptions& options, const Sim::CGadgetSettings& settings)
{
    // Before the endpoints' threads start, so that none of them takes a stop.
    Sim::BlockStopSignals();
    std::unique_ptr<Sim::CStateFile> store;
    std::variant<std::monostate, Sim::CFlashState, std::string> kept;
    if (!options.stateFile.empty()) {
        store = std::make_unique<Sim::CStateFile>(options.stateFile);
        kept = store->Load();
        if (const auto* why = std::get_if<std::string>(&kept)) {
            std::fprintf(stderr, "arc4-gadget: %s\n", why->c_str());
            return 1;
        }
    }
    Sim::CGadgetInstrument instrument(options.config, settings, store.get(), std::get_if<Sim::CFlashState>(&kept));
    instrument.SetNoteListener(Print);
    if (!options.quiet) {
        instrument.SetDisplayListener(Print);
    }
    std::string why;
    if (!instrument.Start(&why)) {
        std::fprintf(stderr, "arc4-gadget: %s\n", why.c_str());
        return 1;
    }
    // Listened for once the instrument is on the bus: a stop that came while it joined has
    // waited, blocked, and ends it now.
    const Sim::CStopListener stops([&instrument] { instrument.Stop(); });
    Print("ready " + settings.directory);
    Print(instrument.InstalledLine());
    const bool ranWell = instrument.Run(&why);
    if (instrument.PowerWasCut()) {
        return 0;
    }
    Print(instrument.InstalledLine());
    if (!ranWell) {
        std::fprintf(stderr, "arc4-gadget: %s\n", why.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    Sim::CGadgetSettings settings;
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--gadgetfs" && i + 1 < argc) {
            settings.directory = argv[++i];
            continue;
        }
        if (arg.rfind("--gadgetfs=", 0) == 0) {
            settings.directory = arg.substr(11);
            continue;
        }
        for (const char* busOnly : kBusOnly) {
            if (arg == busOnly || arg.rfind(std::string(busOnly) + "=", 0) == 0) {
                std::fprintf(stderr, "arc4-gadget: %s is the virtual bus's, not USB's\n", busOnly);
                return 2;
            }
        }
        rest.push_back(arg);
    }
    const auto parsed = Sim::ParseOptions(rest, kDefaultSerial);
    if (const auto* error = std::get_if<std::string>(&parsed)) {
        std::fprintf(stderr, "arc4-gadget: %s\nTry 'arc4-gadget --help'.\n", error->c_str());
        return 2;
    }
    const Sim::CProgramOptions& options = std::get<Sim::CProgramOptions>(parsed);
    if (options.help) {
        std::fputs("Usage: arc4-gadget [--gadgetfs DIR] [OPTION]...\n"
                   "A virtual Zenthe Arc 4 as a USB device through GadgetFS mounted at DIR (default\n"
                   "/dev/gadget); --name gives its serial number. The instrument's options are\n"
                   "arc4-instrument's, but for those of the virtual bus:\n\n",
                   stdout);
        std::fputs(Sim::UsageText().c_str(), stdout);
        return 0;
    }
    settings.serial = options.bus.unique;
    return Serve(options, settings);
}
