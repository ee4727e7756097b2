// CInstrumentOnBus: a bus instrument serving a private bus directory of its own from a thread of
// its own, for tests that reach it as a host does, through its socket or its pipe. The directory
// and everything in it go with the fixture.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/bus/testing/PrivateBus.h"
#include "sim/bus/BusInstrument.h"
#include "sim/bus/tests/BusClient.h"

namespace Arc4Testing {

class CInstrumentOnBus : public testing::Test {
protected:
    CInstrumentOnBus()
    {
        settings.directory = directory;
        settings.unique = "arc4-test";
        config.bootTimeMs = 50;
    }
    ~CInstrumentOnBus() override { StopInstrument(); }

    // Plugs in an instrument of the fixture's configuration and settings and runs it.
    void StartInstrument()
    {
        ASSERT_FALSE(directory.empty());
        instrument = std::make_unique<Sim::CBusInstrument>(config, settings);
        std::string why;
        ASSERT_TRUE(instrument->Start(&why)) << why;
        finished = false;
        runner = std::thread([this] {
            ranWell = instrument->Run(&runFailure);
            finished = true;
        });
    }
    void StopInstrument()
    {
        if (instrument) {
            instrument->Stop();
            runner.join();
            instrument.reset();
        }
    }
    // A host connected to the instrument that holds it.
    std::unique_ptr<CBusClient> OpenHost()
    {
        auto host = std::make_unique<CBusClient>();
        EXPECT_TRUE(host->Connect(instrument->SocketPath()));
        const auto opened = host->Next();
        EXPECT_TRUE(opened && opened->type == Platform::Bus::kOpenAccepted);
        return host;
    }
    bool SocketExists() const { return CBusClient::IsListed(instrument->SocketPath()); }

    CPrivateBus bus;
    std::string directory = bus.Directory();
    Sim::CInstrumentConfig config;
    Sim::CBusSettings settings;
    std::unique_ptr<Sim::CBusInstrument> instrument;
    std::thread runner;
    bool ranWell = false;
    std::string runFailure;
    std::atomic<bool> finished{false};  // Run has returned
};

} // namespace Arc4Testing
