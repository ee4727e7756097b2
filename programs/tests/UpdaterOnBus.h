// The updater's side as the window builds it, for tests over the bus: the USB factory, the port
// that selects the Zenthe Arc 4's main interface, and the engine with a recording progress
// interface and the carried image. Fixtures derive from it and reach its parts by name.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/UpdateEngine.h"
#include "engine/testing/TestApp.h"
#include "port/testing/EventLoop.h"
#include "port/usb/PortUSB.h"
#include "progress/testing/RecordingProgress.h"
#include "resources/FirmwareImage.h"
#include "usb/Factory.h"

namespace Arc4Testing {

struct CUpdaterOnBus {
    // Builds the updater, with no update counted yet; a failure to load the image fails the test.
    void StartUpdater()
    {
        CTestApp::Get().updatesDone = 0;
        factory = std::make_unique<Brakk::USB::CFactory>(&owner, -1);
        port = std::make_unique<Brakk::Port::CPortUSB>(factory.get(), Brakk::USB::CDeviceSelection{{36}, 0}, &owner,
                                                       false);
        engine = std::make_unique<CUpdateEngine>(&progress, port.get());
        ASSERT_TRUE(engine->LoadImage(FirmwareImageData(), static_cast<uint32_t>(FirmwareImageSize())));
    }

    // Ends it as the window does, engine first, and takes the events it queued on the way.
    void TearDownUpdater()
    {
        engine.reset();
        port.reset();
        factory.reset();
        RunEventLoopFor(20);
    }

    // The Update button.
    bool PressUpdate() { return engine->StartUpdate(FirmwareImageData(), static_cast<uint32_t>(FirmwareImageSize())); }

    // Presses Update with the texts and progress so far forgotten, and runs the event loop until
    // the engine is done, long enough for two restarts and the whole transfer.
    bool PressUpdateAndWait()
    {
        progress.texts.clear();
        progress.progress.clear();
        return PressUpdate() && RunEventLoopUntil([&] { return !engine->IsBusy(); }, kUpdateWaitMs);
    }

    // The texts shown since, in order, whatever their kind.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const auto& [kind, text] : progress.texts) {
            texts.push_back(text);
        }
        return texts;
    }

    // The texts of a whole update that succeeds, from pressing Update on.
    static std::vector<std::string> WholeUpdateTexts()
    {
        return {
            "Rebooting to update mode...",
            "Freeing space for update...",
            "Sending update...",
            "Restarting...",
            "Waiting for reboot to complete...",
            "Update completed successfully.",
        };
    }

    static constexpr int kUpdateWaitMs = 60000;

    wxEvtHandler owner;
    CRecordingProgress progress;
    std::unique_ptr<Brakk::USB::CFactory> factory;
    std::unique_ptr<Brakk::Port::CPortUSB> port;
    std::unique_ptr<CUpdateEngine> engine;
};

} // namespace Arc4Testing
