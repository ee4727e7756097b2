// The whole image transfer through the updater's USB layer against the instrument on the system's
// USB (arc4-gadget in scripts/guest.sh's machine: the kernel's own stack, usbfs and libusb), side
// by side with a minimal client that makes the same round trips with the same frames through
// libusb's synchronous bulk transfers on the same device; run by bench/run-guest-transfer.sh,
// which starts the gadget.
//
// Usage: arc4_guest_transfer_bench [--runs N]
// One device can be claimed by one side at a time: the sides take turns, N transfers each
// (default 5), each side opening the device before its transfer and letting it go after; the
// opening is not measured. A table of medians follows, the ratios, the context switches of a
// round trip on each side, the cost of one hand-over between two threads in this machine, and the
// ratio they predict.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include <wx/app.h>
#include <wx/init.h>

#include "bench/BenchLoop.h"
#include "bench/DirectClient.h"
#include "bench/LibusbPort.h"
#include "bench/SpanFigures.h"
#include "bench/TransferSpan.h"
#include "bench/UpdaterSide.h"
#include "resources/FirmwareImage.h"

namespace {

using namespace Arc4Bench;

constexpr uint16_t kProductId = 36;
constexpr long kConnectWaitMs = 15000;
constexpr long kTransferWaitMs = 120000;
// The hand-over measurement: so many hand-overs, so many times.

int Run(int runs)
{
    const uint8_t* image = FirmwareImageData();
    const auto size = static_cast<uint32_t>(FirmwareImageSize());

    CBenchLoop loop;
    std::vector<CSpan> viaUsb;
    std::vector<CSpan> viaLibusb;
    uint32_t maxMessageSize = 0;
    uint32_t chunk = 0;
    for (int run = 1; run <= runs; ++run) {
        {
            CUpdaterSide updater;
            if (!updater.WaitForInstrument(loop, kConnectWaitMs)) {
                std::fprintf(stderr, "The USB layer found no instrument on USB.\n");
                return 1;
            }
            maxMessageSize = updater.GetMaxMessageSize();
            viaUsb.push_back(updater.Transfer(loop, image, size, kTransferWaitMs));
            chunk = updater.GetChunkSize();
        }
        CDirectClient direct(std::make_unique<CLibusbPort>(kProductId), maxMessageSize);
        viaLibusb.push_back(direct.Transfer(image, size));
        if (chunk != direct.GetChunkSize()) {
            std::fprintf(stderr, "The sides sent different chunks: %u and %u bytes.\n", chunk, direct.GetChunkSize());
            return 1;
        }
        std::printf("run %d: USB layer %.1f ms, minimal libusb client %.1f ms\n", run, viaUsb.back().seconds * 1000,
                    viaLibusb.back().seconds * 1000);
    }

    std::printf("\nThe carried image, %u bytes in %u data requests of up to %u bytes (frames of %u bytes), from\n"
                "the transfer begin to the final acknowledgement, erasing before and not measured; medians of\n"
                "%d runs per side. MB: 10^6 bytes. CPU: user and system time of this whole process, every\n"
                "thread (the USB layer's workers and libusb's event thread too), over a side's measured\n"
                "transfers; the sending thread is the one that sends each request: the user-interface thread\n"
                "in the USB layer. The minimal client sends each frame with libusb_bulk_transfer (and a\n"
                "zero-length one after a frame that fills its last packet) and reads each answer with another.\n\n",
                size, (size + chunk - 1) / chunk, chunk, maxMessageSize, runs);
    std::printf("| | MB/s | ms per transfer | CPU ms per MB | of it, the sending thread's |\n"
                "|---|---|---|---|---|\n");
    PrintRow("USB layer", viaUsb, size);
    PrintRow("minimal libusb client", viaLibusb, size);

    const double usbSeconds = MedianSeconds(viaUsb);
    const double libusbSeconds = MedianSeconds(viaLibusb);
    std::printf("\nUSB layer time / minimal libusb client time: %.2f; processor time per MB: %.2f times\n",
                usbSeconds / libusbSeconds, CpuMsPerMB(viaUsb, size) / CpuMsPerMB(viaLibusb, size));
    // The transfer begin, the data requests and the end: one round trip each.
    const uint32_t roundTrips = (size + chunk - 1) / chunk + 2;
    const double usbSwitches = MedianSwitches(viaUsb) / roundTrips;
    const double libusbSwitches = MedianSwitches(viaLibusb) / roundTrips;
    std::printf("Context switches of this process per round trip: USB layer %.2f, minimal libusb client %.2f\n",
                usbSwitches, libusbSwitches);
    PrintHandOverPrediction(viaUsb, viaLibusb, roundTrips);
    std::printf("Peak memory of the benchmark process (ru_maxrss): %.1f MiB\n",
                static_cast<double>(PeakResidentKiB()) / 1024);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 5;
    if (argc == 3 && std::strcmp(argv[1], "--runs") == 0) {
        runs = std::atoi(argv[2]);
    }
    if ((argc != 1 && argc != 3) || runs <= 0) {
        std::fprintf(stderr, "Usage: arc4_guest_transfer_bench [--runs N]\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    wxApp::SetInstance(new wxAppConsole);
    wxInitializer initializer(argc, argv);
    if (!initializer.IsOk()) {
        return 2;
    }
    try {
        return Run(runs);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
}
