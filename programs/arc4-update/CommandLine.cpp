/*
 * Turns the argument words into one command and builds the texts that answer it; printing and the
 * exit status are left to the caller.
 */
#include "CommandLine.h"

CCommandLine ReadCommandLine(int argc, const char* const* argv)
{
    CCommandLine line;
    // Whatever else is asked, a word that means nothing here is refused.
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--help" || word == "-h") {
            // The first request wins: "--version --help" stays kVersion. The loop still goes on,
            // since a later word may be refused.
            if (line.command == ECommand::kRun) {
                line.command = ECommand::kHelp;
            }
        } else if (word == "--version") {
            if (line.command == ECommand::kRun) {
                line.command = ECommand::kVersion;
            }
        } else {
            // Replaces a command already chosen, so "--help x" ends as kRefused, and returning
            // here names the first bad word only.
            line.command = ECommand::kRefused;
            // A lone "-" counts as an option, an empty word as an argument.
            line.refusal = word.starts_with("-") ? "unknown option '" + word + "'" : "unexpected argument '" + word + "'";
            return line;
        }
    }
    return line;
}

std::string UsageText()
{
    return "Usage: arc4-update [--help | --version]\n"
           "Brings a Zenthe Arc 4 connected by USB to the OS that this program carries. Its one\n"
           "window shows the carried OS and, once the instrument is plugged in, the installed one;\n"
           "Update installs the carried OS and checks the version the instrument then reports.\n"
           "One updater runs for each user at a time.\n"
           "\n"
           "  -h, --help     print this text and end\n"
           "      --version  print the program's name and version, and the OS it carries, and end\n";
}

std::string VersionText()
{
    return std::string("arc4-update ") + ARC4_VERSION + "\n";
}

std::string CarriedOsLine(const std::string& carriedOs)
{
    // The text goes in unchecked, so pass it only when the carried OS is usable; otherwise it
    // holds an error.
    return "Carries Zenthe Arc 4 OS " + carriedOs + "\n";
}
