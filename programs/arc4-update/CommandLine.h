// The updater's command line. It has no options that change what it does: --help and --version
// answer and end, before the toolkit starts, so that neither needs a display; anything else is
// refused.
#pragma once

#include <string>

enum class ECommand {
    kRun,      // no arguments: open the window
    kHelp,     // --help or -h
    kVersion,  // --version
    kRefused,  // an unknown option or an argument
};

struct CCommandLine {
    ECommand command = ECommand::kRun;
    // What was refused, for the person: "unknown option '--x'" or "unexpected argument 'x'".
    std::string refusal;
};

CCommandLine ReadCommandLine(int argc, const char* const* argv);

// The usage text, ending in a new line.
std::string UsageText();
// The program's name and version, ending in a new line.
std::string VersionText();
// The line that names the carried OS after the version, from its text ("v1.30, build 804").
std::string CarriedOsLine(const std::string& carriedOs);
