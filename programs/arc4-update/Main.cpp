// arc4-update: the updater, one window that brings a Zenthe Arc 4 to the OS it carries. It has no
// settings and no files of its own; its command line only asks for its usage or its version.
// Exit status 0 when the window was closed, 1 when another updater runs or the lock file cannot be
// used (or, for --version, when the carried OS cannot be used), 2 for a bad command line.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <wx/app.h>

#include "CarriedOs.h"
#include "CommandLine.h"
#include "app/ImageTransferApp.h"
#include "app/lock/UpdaterLock.h"
#ifdef _WIN32
#include "ParentConsole.h"
#include "resources/ImageResource.h"
#else
#include "resources/FirmwareImage.h"
#endif

wxIMPLEMENT_APP_NO_MAIN(CImageTransferApp);

namespace {

#ifndef _WIN32
bool HasDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        if (const char* value = std::getenv(name); value && *value) {
            return true;
        }
    }
    return false;
}
#endif

// The program's text on stdout or stderr; on Windows also where no stream was given, on the
// console the program joined.
void Say(std::FILE* stream, const std::string& text)
{
#ifdef _WIN32
    Print(stream, text);
#else
    std::fputs(text.c_str(), stream);
#endif
}

// The carried OS as the window names it, from the image the window takes: on Windows the
// program's resource.
CCarriedOs CarriedOs()
{
#ifdef _WIN32
    const CImageResource resource = FindImageResource();
    if (resource.error != nullptr) {
        return {false, resource.error};
    }
    return ReadCarriedOs(resource.data, resource.size);
#else
    return ReadCarriedOs(FirmwareImageData(), FirmwareImageSize());
#endif
}

} // namespace

int main(int argc, char** argv)
{
#ifdef _WIN32
    // A windowed program: its text reaches whoever gave it handles or started it in a terminal;
    // started from a menu, it reads the refusal in a box.
    const bool refusalInABox = !UseParentConsole();
#else
    // Started from a menu, with a display, it reads the refusal in a box.
    const bool refusalInABox = HasDisplay();
#endif
    // The command line is answered before the toolkit starts, which needs a display.
    const CCommandLine line = ReadCommandLine(argc, argv);
    switch (line.command) {
    case ECommand::kHelp:
        Say(stdout, UsageText());
        return 0;
    case ECommand::kVersion: {
        Say(stdout, VersionText());
        const CCarriedOs os = CarriedOs();
        if (!os.usable) {
            Say(stderr, "arc4-update: the carried OS cannot be used: " + os.text + "\n");
            return 1;
        }
        Say(stdout, CarriedOsLine(os.text));
        return 0;
    }
    case ECommand::kRefused:
        Say(stderr, "arc4-update: " + line.refusal + "\n" + UsageText());
        return 2;
    case ECommand::kRun:
        break;
    }

    // Held until the program ends, and taken before the USB layer opens: a second updater must
    // not reach the instrument that the first one is updating.
    const CUserLock lock(UpdaterLockPaths());
    if (!lock.IsHeld()) {
        Say(stderr, "arc4-update: " + lock.Refusal() + "\n");
        if (refusalInABox) {
            auto* app = new CImageTransferApp;
            app->RefuseStart(lock.Refusal());
            wxApp::SetInstance(app);
            wxEntry(argc, argv);
        }
        return 1;
    }
    return wxEntry(argc, argv);
}
