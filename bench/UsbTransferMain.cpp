// The whole image transfer through the updater's USB layer against an instrument program, side by
// side with a minimal client that makes the same round trips with the same frames directly on a
// bus socket of its own; run by bench/run-usb-transfer.sh, which starts both instruments.
//
// Usage: arc4_usb_transfer_bench --direct SOCKET [--runs N]
// The USB layer finds its instrument on the bus that QUARNEL_USB_BUS names; SOCKET is the other
// instrument's, which the minimal client holds. The sides take turns, N transfers each (default
// 5); a table of medians follows, then the context switches of a round trip on each side, the
// cost of one hand-over between two threads on this machine, and the ratio they predict.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/init.h>

#include "bench/BenchLoop.h"
#include "bench/DirectClient.h"
#include "bench/HandOver.h"
#include "bench/TransferSpan.h"
#include "bench/UpdaterSide.h"
#include "resources/FirmwareImage.h"

namespace {

using Arc4Bench::CSpan;

constexpr long kConnectWaitMs = 15000;
constexpr long kTransferWaitMs = 60000;
constexpr double kBytesPerMB = 1e6;
// The hand-over measurement: so many hand-overs, so many times.
constexpr int kHandOvers = 4000;
constexpr int kHandOverRuns = 5;
// The context switches of this process in one round trip as the two sides are built: the minimal
// client waits once, for the answer; in the USB layer the completion thread waits for the answer
// and the user-interface thread for the completion thread's events.
constexpr double kDirectSwitches = 1;
constexpr double kUsbSwitches = 2;

struct COptions {
    std::string directSocket;
    int runs = 5;
};

bool Parse(int argc, char** argv, COptions& options)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--direct") {
            options.directSocket = argv[i + 1];
        } else if (name == "--runs") {
            options.runs = std::atoi(argv[i + 1]);
        } else {
            return false;
        }
    }
    return argc % 2 == 1 && !options.directSocket.empty() && options.runs > 0;
}

double MedianSeconds(std::vector<CSpan> spans)
{
    std::sort(spans.begin(), spans.end(), [](const CSpan& a, const CSpan& b) { return a.seconds < b.seconds; });
    const size_t middle = spans.size() / 2;
    return spans.size() % 2 == 1 ? spans[middle].seconds : (spans[middle - 1].seconds + spans[middle].seconds) / 2;
}

double MedianSwitches(std::vector<CSpan> spans)
{
    std::sort(spans.begin(), spans.end(), [](const CSpan& a, const CSpan& b) { return a.switches < b.switches; });
    return static_cast<double>(spans[spans.size() / 2].switches);
}

double CpuMsPerMB(const std::vector<CSpan>& spans, uint32_t size)
{
    double cpu = 0;
    for (const CSpan& span : spans) {
        cpu += span.cpuSeconds;
    }
    return cpu * 1000 / (static_cast<double>(size) * static_cast<double>(spans.size()) / kBytesPerMB);
}

void PrintRow(const char* side, double seconds, double cpuMsPerMB, uint32_t size)
{
    std::printf("| %s | %.1f | %.1f | %.1f |\n", side, size / kBytesPerMB / seconds, seconds * 1000, cpuMsPerMB);
}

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
    Arc4Bench::CDirectClient direct(options.directSocket, updater.GetMaxMessageSize());

    std::vector<CSpan> viaUsb;
    std::vector<CSpan> viaSocket;
    for (int run = 1; run <= options.runs; ++run) {
        viaUsb.push_back(updater.Transfer(loop, image, size, kTransferWaitMs));
        viaSocket.push_back(direct.Transfer(image, size));
        if (updater.GetChunkSize() != direct.GetChunkSize()) {
            std::fprintf(stderr, "The sides sent different chunks: %u and %u bytes.\n", updater.GetChunkSize(),
                         direct.GetChunkSize());
            return 1;
        }
        std::printf("run %d: USB layer %.1f ms, minimal client %.1f ms\n", run, viaUsb.back().seconds * 1000,
                    viaSocket.back().seconds * 1000);
    }

    const uint32_t chunk = direct.GetChunkSize();
    const double usbSeconds = MedianSeconds(viaUsb);
    const double socketSeconds = MedianSeconds(viaSocket);
    std::printf("\nThe carried image, %u bytes in %u data requests of up to %u bytes (frames of %u bytes), from\n"
                "the transfer begin to the final acknowledgement, erasing before and not measured; medians of\n"
                "%d runs per side. MB: 10^6 bytes. CPU: user and system time of this whole process, every\n"
                "thread (the USB layer's workers too), over a side's measured transfers.\n\n",
                size, (size + chunk - 1) / chunk, chunk, updater.GetMaxMessageSize(), options.runs);
    std::printf("| | MB/s | ms per transfer | CPU ms per MB |\n|---|---|---|---|\n");
    PrintRow("USB layer", usbSeconds, CpuMsPerMB(viaUsb, size), size);
    PrintRow("minimal client", socketSeconds, CpuMsPerMB(viaSocket, size), size);
    std::printf("\nUSB layer time / minimal client time: %.2f\n", usbSeconds / socketSeconds);

    // The transfer begin, the data requests and the end: one round trip each.
    const uint32_t roundTrips = (size + chunk - 1) / chunk + 2;
    const double usbSwitches = MedianSwitches(viaUsb) / roundTrips;
    const double directSwitches = MedianSwitches(viaSocket) / roundTrips;
    // Between two hand-overs of a round trip a processor idles about half of it, as long as the
    // other parties work.
    const double idleMicroseconds = socketSeconds / roundTrips * 1e6 / 2;
    const double tight = Arc4Bench::MedianHandOverMicroseconds(kHandOvers, kHandOverRuns, 0);
    const double spaced = Arc4Bench::MedianHandOverMicroseconds(kHandOvers, kHandOverRuns, idleMicroseconds);
    const double predicted = (socketSeconds + roundTrips * (usbSwitches - directSwitches) * spaced / 1e6) / socketSeconds;
    std::printf("Context switches of this process per round trip: USB layer %.2f (as built: %.0f), minimal client "
                "%.2f (as built: %.0f)\n",
                usbSwitches, kUsbSwitches, directSwitches, kDirectSwitches);
    std::printf("One hand-over between two threads on this machine (median of %d x %d): %.1f us back to back, "
                "%.1f us with %.0f us of work between, as in a round trip\n",
                kHandOverRuns, kHandOvers, tight, spaced, idleMicroseconds);
    std::printf("The %.2f more switches per round trip at %.1f us predict %.2f; measured %.2f\n",
                usbSwitches - directSwitches, spaced, predicted, usbSeconds / socketSeconds);
    std::printf("Peak memory of the benchmark process (ru_maxrss): %.1f MiB\n",
                static_cast<double>(Arc4Bench::PeakResidentKiB()) / 1024);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    COptions options;
    if (!Parse(argc, argv, options)) {
        std::fprintf(stderr, "Usage: arc4_usb_transfer_bench --direct SOCKET [--runs N]\n");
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
