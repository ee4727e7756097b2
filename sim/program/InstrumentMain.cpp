// arc4-instrument: one virtual Zenthe Arc 4 on the virtual USB bus, as a program of its own, so
// that a host in another process finds it as it finds a real one. Exit status 2 for bad options,
// 1 when it cannot join or rejoin the bus or keep its flash, 0 when it was stopped, left the bus
// for good or lost its power.
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <unistd.h>

#include "sim/bus/BusInstrument.h"
#include "sim/program/ProgramOptions.h"
#include "sim/program/StateFile.h"
#include "sim/program/StopSignals.h"

namespace {

// The instrument, with the flash of its state file when it has one.
std::unique_ptr<Sim::CBusInstrument> MakeInstrument(const Sim::CProgramOptions& options,
                                                    std::unique_ptr<Sim::CStateFile>& store)
{
    if (options.stateFile.empty()) {
        return std::make_unique<Sim::CBusInstrument>(options.config, options.bus);
    }
    store = std::make_unique<Sim::CStateFile>(options.stateFile);
    const auto kept = store->Load();
    if (const auto* why = std::get_if<std::string>(&kept)) {
        throw std::runtime_error(*why);
    }
    return std::make_unique<Sim::CBusInstrument>(options.config, options.bus, *store,
                                                 std::get_if<Sim::CFlashState>(&kept));
}

int Serve(const Sim::CProgramOptions& options)
{
    // Before the instrument's threads start, so that none of them takes a stop.
    Sim::BlockStopSignals();
    std::unique_ptr<Sim::CStateFile> store;
    const std::unique_ptr<Sim::CBusInstrument> made = MakeInstrument(options, store);
    Sim::CBusInstrument& instrument = *made;
    // What it holds and the faults' notes are printed whatever --quiet says: watchers rely on them.
    const auto print = [](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    };
    instrument.SetNoteListener(print);
    if (!options.quiet) {
        instrument.SetDisplayListener([](const std::string& line) {
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        });
    }
    std::string why;
    if (!instrument.Start(&why)) {
        std::fprintf(stderr, "arc4-instrument: %s\n", why.c_str());
        return 1;
    }
    // Listened for once the instrument has joined the bus: a stop that came while it joined has
    // waited, blocked, and ends it now.
    const Sim::CStopListener stops([&instrument] { instrument.Stop(); });

    std::printf("ready %s\n", instrument.SocketPath().c_str());
    std::fflush(stdout);
    print(instrument.InstalledLine());
    const bool ranWell = instrument.Run(&why);
    // Without power it says nothing more.
    if (instrument.PowerWasCut()) {
        return 0;
    }
    print(instrument.InstalledLine());
    if (!ranWell) {
        std::fprintf(stderr, "arc4-instrument: %s\n", why.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const auto parsed =
        Sim::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), "arc4-" + std::to_string(getpid()));
    if (const auto* error = std::get_if<std::string>(&parsed)) {
        std::fprintf(stderr, "arc4-instrument: %s\nTry 'arc4-instrument --help'.\n", error->c_str());
        return 2;
    }
    const Sim::CProgramOptions& options = std::get<Sim::CProgramOptions>(parsed);
    if (options.help) {
        std::fputs(Sim::UsageText().c_str(), stdout);
        return 0;
    }

    try {
        return Serve(options);
    } catch (const std::runtime_error& failure) {
        std::fprintf(stderr, "arc4-instrument: %s\n", failure.what());
        return 1;
    }
}
