// The whole update across two processes: the engine on the USB port and the USB layer, as the
// window runs them, against the instrument program on a private bus, restarts included.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/bus/testing/PrivateBus.h"
#include "programs/tests/UpdaterOnBus.h"
#include "sim/program/testing/InstrumentProcess.h"

using namespace Arc4Testing;

namespace {

// The instrument program on a private bus, and the updater's side as the window builds it.
class UsbUpdate : public testing::Test, protected CUpdaterOnBus {
protected:
    void Start(const std::vector<std::string>& options)
    {
        instrument = std::make_unique<CInstrumentProcess>(bus.Directory(), options);
        ASSERT_TRUE(instrument->WaitReady());
        StartUpdater();
        ASSERT_TRUE(RunEventLoopUntil(
            [&] { return !progress.updateEnabled.empty() && engine->GetState() == CUpdateEngine::kStateIdle; }, 5000));
    }

    void TearDown() override { TearDownUpdater(); }

    CPrivateBus bus;
    std::unique_ptr<CInstrumentProcess> instrument;
};

} // namespace

TEST_F(UsbUpdate, BringsTheInstrumentFromV120ToTheCarriedOS)
{
    Start({"--name", "arc4-update"});
    EXPECT_EQ(progress.LastText(), "Your current OS is v1.20.");
    EXPECT_EQ(port->GetDevice()->productName, "Zenthe Arc 4");

    ASSERT_TRUE(PressUpdateAndWait());
    EXPECT_EQ(Texts(), WholeUpdateTexts());
    EXPECT_EQ(CTestApp::Get().updatesDone, 1);
    EXPECT_EQ(engine->GetState(), CUpdateEngine::kStateIdle);

    // The progress bar as in one process: erasing up to 29, 50, then sending from 30 to 100.
    const std::vector<int>& shown = progress.progress;
    ASSERT_GT(shown.size(), 50u);
    EXPECT_EQ(shown.front(), 0);
    EXPECT_EQ(shown[47], 50);
    EXPECT_EQ(shown[48], 30);
    EXPECT_EQ(shown.back(), 100);
    EXPECT_TRUE(std::is_sorted(shown.begin() + 48, shown.end()));
    EXPECT_TRUE(instrument->WaitForLine([](const std::string& line) { return line == "[OS 130 build 804]"; }, 1000));
}

TEST_F(UsbUpdate, UnpluggedInTheMiddleOfTheTransferLosesContact)
{
    Start({"--name", "arc4-unplug", "--unplug-after-data", "5"});
    EXPECT_TRUE(PressUpdateAndWait());
    EXPECT_EQ(progress.LastText(), "ERROR: Lost contact with Zenthe Arc 4.");
    EXPECT_FALSE(engine->IsBusy());
    EXPECT_EQ(CTestApp::Get().updatesDone, 0);
}
