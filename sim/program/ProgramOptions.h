// The arc4-instrument program's command line: the instrument's configuration and fault switches,
// its place on the bus, and the program's own switches, read from its arguments.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "sim/InstrumentConfig.h"
#include "sim/bus/BusSettings.h"

namespace Sim {

struct CProgramOptions {
    CInstrumentConfig config;
    CBusSettings bus;
    std::string stateFile;  // where flash is kept across power cuts; empty: nothing is kept
    bool quiet = false;  // the display's lines are not printed
    bool help = false;
};

// The options that the arguments (the program's name left out) give, or why they give none.
// The socket's unique name is defaultName unless the arguments name one.
std::variant<CProgramOptions, std::string> ParseOptions(const std::vector<std::string>& args,
                                                        const std::string& defaultName);
// The --help text: every option with its value and what it does.
std::string UsageText();

} // namespace Sim
