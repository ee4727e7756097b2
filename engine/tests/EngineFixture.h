// A host and a virtual instrument joined by a loop-back port (TPort: the loop-back port or one
// derived from it): the engine with a recording progress interface and the carried image, as the
// window would set it up.
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "engine/UpdateEngine.h"
#include "engine/tests/HostRequests.h"
#include "engine/testing/TestApp.h"
#include "port/testing/EventLoop.h"
#include "progress/testing/RecordingProgress.h"
#include "resources/FirmwareImage.h"
#include "sim/loopback/LoopbackPort.h"

namespace Arc4Testing {

template <class TPort>
class CEngineSessionOver {
public:
    explicit CEngineSessionOver(const Sim::CInstrumentConfig& config)
        : port(config), engine(&progress, &port)
    {
        CTestApp::Get().updatesDone = 0;
        imageValid = engine.LoadImage(FirmwareImageData(), static_cast<uint32_t>(FirmwareImageSize()));
    }

    // Plugs the instrument in and waits until the engine has read its versions.
    bool PlugIn()
    {
        port.Plug();
        return RunEventLoopUntil(
            [this] { return port.IsConnected() && engine.GetState() == CUpdateEngine::kStateIdle &&
                            !progress.updateEnabled.empty(); },
            5000);
    }

    bool PressUpdate()
    {
        return engine.StartUpdate(FirmwareImageData(), static_cast<uint32_t>(FirmwareImageSize()));
    }

    // Runs until the engine is no longer busy. A reply that never comes is not waited for: when
    // nothing was sent for half a second, the armed reply time-out is made to expire.
    void RunToEnd()
    {
        for (int round = 0; round < 200 && engine.IsBusy(); ++round) {
            const size_t before = port.Requests().size();
            if (!RunEventLoopUntil([this] { return !engine.IsBusy(); }, 500) && port.Requests().size() == before) {
                ExpireReplyTimeout();
            }
        }
        // Let the instrument's last notices arrive.
        RunEventLoopFor(50);
    }

    void ExpireReplyTimeout()
    {
        CITProtocol* transfer = engine.GetTransfer();
        Brakk::Port::CTimeoutHandler* armed = nullptr;
        if (transfer && transfer->IsRunning()) {
            armed = transfer;
        } else if (engine.IsRunning()) {
            armed = &engine;
        }
        if (armed) {
            armed->StopTimeout();
            armed->Notify();
        }
    }

    // The status texts in order, kinds left out.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const auto& [kind, text] : progress.texts) {
            if (kind != "version") {
                texts.push_back(text);
            }
        }
        return texts;
    }

    // How often the host sent the request.
    int CountRequests(const Sim::CRequestRef& wanted) const
    {
        int count = 0;
        for (const Sim::CRequestRef& request : port.Requests()) {
            count += request.protocol == wanted.protocol && request.msgId == wanted.msgId;
        }
        return count;
    }

    CRecordingProgress progress;
    TPort port;
    CUpdateEngine engine;
    bool imageValid = false;
};

using CEngineSession = CEngineSessionOver<Sim::CLoopbackPort>;

} // namespace Arc4Testing
