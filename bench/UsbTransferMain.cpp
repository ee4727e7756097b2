// The whole image transfer through the updater's USB layer against an instrument program, side by
// side with a minimal client that makes the same round trips with the same frames directly on a
// bus socket of its own, and with the same client given the system's one hand-over, from a
// receiving thread to the asking one; run by bench/run-usb-transfer.sh, which starts the three
// instruments.
//
// Usage: arc4_usb_transfer_bench --direct SOCKET --hand-over SOCKET [--runs N]
// The USB layer finds its instrument on the bus that QUARNEL_USB_BUS names; the sockets are the
// other two instruments', which the minimal client holds, without and with the hand-over. The
// sides take turns, N transfers each (default 5); a table of medians follows, the ratios between
// the sides, then the context switches of a round trip on each side, the cost of one hand-over
// between two threads on this machine, and the ratio they predict.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/init.h>

#include "bench/BenchLoop.h"
#include "bench/BusSocketPort.h"
#include "bench/DirectClient.h"
#include "bench/SpanFigures.h"
#include "bench/TransferSpan.h"
#include "bench/UpdaterSide.h"
#include "resources/FirmwareImage.h"

namespace {

using namespace Arc4Bench;

constexpr long kConnectWaitMs = 15000;
constexpr long kTransferWaitMs = 60000;
// The hand-over measurement: so many hand-overs, so many times.
// The context switches of this process in one round trip as the sides are built: the minimal
// client waits once, for the answer; in the USB layer the completion thread waits for the answer
// and the user-interface thread for the completion thread's events, as the minimal client's two
// threads do with the hand-over.
constexpr double kDirectSwitches = 1;
constexpr double kUsbSwitches = 2;

struct COptions {
    std::string directSocket;
    std::string handOverSocket;
    int runs = 5;
};

bool Parse(int argc, char** argv, COptions& options)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--direct") {
            options.directSocket = argv[i + 1];
        } else if (name == "--hand-over") {
            options.handOverSocket = argv[i + 1];
        } else if (name == "--runs") {
            options.runs = std::atoi(argv[i + 1]);
        } else {
            return false;
        }
    }
    return argc % 2 == 1 && !options.directSocket.empty() && !options.handOverSocket.empty() && options.runs > 0;
}

// One side's measured transfers.
struct CSide {
    const char* name;
    std::vector<CSpan> spans;
};

int Run(const COptions& options)
{
    const uint8_t* image = FirmwareImageData();
    const auto size = static_cast<uint32_t>(FirmwareImageSize());

    Arc4Bench::CBenchLoop loop;
    Arc4Bench::CUpdaterSide updater;
    if (!updater.WaitForInstrument(loop, kConnectWaitMs)) {
        std::fprintf(stderr, "The USB layer found no instrument on the bus.\n");
        return 1;
    }
    Arc4Bench::CDirectClient direct(std::make_unique<Arc4Bench::CBusSocketPort>(options.directSocket, false),
                                    updater.GetMaxMessageSize());
    Arc4Bench::CDirectClient handed(std::make_unique<Arc4Bench::CBusSocketPort>(options.handOverSocket, true),
                                    updater.GetMaxMessageSize());

    CSide viaUsb{"USB layer", {}};
    CSide viaHandOver{"minimal client with the system's hand-over", {}};
    CSide viaSocket{"minimal client", {}};
    for (int run = 1; run <= options.runs; ++run) {
        viaUsb.spans.push_back(updater.Transfer(loop, image, size, kTransferWaitMs));
        viaSocket.spans.push_back(direct.Transfer(image, size));
        viaHandOver.spans.push_back(handed.Transfer(image, size));
        if (updater.GetChunkSize() != direct.GetChunkSize()) {
            std::fprintf(stderr, "The sides sent different chunks: %u and %u bytes.\n", updater.GetChunkSize(),
                         direct.GetChunkSize());
            return 1;
        }
        std::printf("run %d: USB layer %.1f ms, minimal client %.1f ms, with the hand-over %.1f ms\n", run,
                    viaUsb.spans.back().seconds * 1000, viaSocket.spans.back().seconds * 1000,
                    viaHandOver.spans.back().seconds * 1000);
    }

    const uint32_t chunk = direct.GetChunkSize();
    std::printf("\nThe carried image, %u bytes in %u data requests of up to %u bytes (frames of %u bytes), from\n"
                "the transfer begin to the final acknowledgement, erasing before and not measured; medians of\n"
                "%d runs per side. MB: 10^6 bytes. CPU: user and system time of this whole process, every\n"
                "thread (the USB layer's workers too), over a side's measured transfers; the sending thread is\n"
                "the one that sends each request: the user-interface thread in the USB layer. The minimal client\n"
                "with the system's hand-over receives each answer on a thread of its own and hands it to the\n"
                "thread that sends the next request, as the completion thread hands every answer to the\n"
                "user-interface thread.\n\n",
                size, (size + chunk - 1) / chunk, chunk, updater.GetMaxMessageSize(), options.runs);
    std::printf("| | MB/s | ms per transfer | CPU ms per MB | of it, the sending thread's |\n"
                "|---|---|---|---|---|\n");
    for (const CSide* side : {&viaUsb, &viaHandOver, &viaSocket}) {
        PrintRow(side->name, side->spans, size);
    }

    const double usbSeconds = MedianSeconds(viaUsb.spans);
    const double handedSeconds = MedianSeconds(viaHandOver.spans);
    const double socketSeconds = MedianSeconds(viaSocket.spans);
    const double usbCpu = CpuMsPerMB(viaUsb.spans, size);
    const double handedCpu = CpuMsPerMB(viaHandOver.spans, size);
    const double socketCpu = CpuMsPerMB(viaSocket.spans, size);
    std::printf("\nUSB layer time / minimal client time: %.2f; processor time per MB: %.2f times\n",
                usbSeconds / socketSeconds, usbCpu / socketCpu);
    std::printf("The system's hand-over alone, the minimal client with it / minimal client: time %.2f, processor "
                "time per MB %.2f times\n",
                handedSeconds / socketSeconds, handedCpu / socketCpu);
    std::printf("USB layer / minimal client with the system's hand-over: time %.2f, processor time per MB %.2f "
                "times\n",
                usbSeconds / handedSeconds, usbCpu / handedCpu);

    // The transfer begin, the data requests and the end: one round trip each.
    const uint32_t roundTrips = (size + chunk - 1) / chunk + 2;
    const double usbSwitches = MedianSwitches(viaUsb.spans) / roundTrips;
    const double handedSwitches = MedianSwitches(viaHandOver.spans) / roundTrips;
    const double directSwitches = MedianSwitches(viaSocket.spans) / roundTrips;
    std::printf("\nContext switches of this process per round trip: USB layer %.2f (as built: %.0f), minimal client "
                "with the system's hand-over %.2f (as built: %.0f), minimal client %.2f (as built: %.0f)\n",
                usbSwitches, kUsbSwitches, handedSwitches, kUsbSwitches, directSwitches, kDirectSwitches);
    Arc4Bench::PrintHandOverPrediction(viaUsb.spans, viaSocket.spans, roundTrips);
    std::printf("Peak memory of the benchmark process (ru_maxrss): %.1f MiB\n",
                static_cast<double>(Arc4Bench::PeakResidentKiB()) / 1024);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    COptions options;
    if (!Parse(argc, argv, options)) {
        std::fprintf(stderr, "Usage: arc4_usb_transfer_bench --direct SOCKET --hand-over SOCKET [--runs N]\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    wxApp::SetInstance(new wxAppConsole);
    wxInitializer initializer(argc, argv);
    if (!initializer.IsOk()) {
        return 2;
    }
    try {
        return Run(options);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
}
