// The headset radio's HID interface. It needs LUMETRA_SYSTEM_ROOT, below which it writes the sysfs
// entries of a USB device with one HID interface (vendor 0x2432, product 0x2102 unless told) and
// puts a Unix socket in place of the node /dev/hidrawN. Feature report 0xFF carries the radio's
// commands, in its first payload byte:
//   0xB5, 0x01, M  sets the radio mode: 1 Bluetooth LE, 0 the first-generation radio;
//   0xB6           asks for the mode, which the next read of report 0xFF answers: 0xB6, 0x01, M.
// Anything else is refused. One line on standard output per change: "mode M".
// Switches: --serial TEXT (default "2F8C1E90-01B"), --product HEX, --node NAME (default hidraw7),
// --mode M (at start), --refuse (takes no report), --hang (answers nothing).

#include "os/packetsocket.h"
#include "os/system.h"
#include "os/usb.h"
#include "statuspanel/hid/hidsocketprotocol.h"

#include <poll.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uint8_t k_unRadioReportId = 0xFF;
constexpr uint8_t k_unSetModeCommand = 0xB5;
constexpr uint8_t k_unReadModeCommand = 0xB6;
constexpr uint8_t k_unCommandVersion = 0x01;
/// The first interface: callers choose it with selector 1, the number plus one.
constexpr int k_nRadioInterface = 0;

struct Options_t {
    std::string sSerial = "2F8C1E90-01B";
    uint16_t usProductId = 0x2102;
    std::string sNode = "hidraw7";
    uint8_t unMode = 0;
    bool bRefuse = false;
    bool bHang = false;
};

struct Radio_t {
    uint8_t unMode = 0;
    /// The command whose answer the next read gives.
    uint8_t unLastCommand = 0;
};

void WriteText(const fs::path& file, const std::string& sText) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << sText << "\n";
}

/// The device as the kernel lists it: the USB device, its interface, the HID device on that, and
/// the hidraw class entry that points there.
void WriteSysfsEntries(const Options_t& options) {
    char rchIds[64];
    snprintf(rchIds, sizeof(rchIds), "%04X:%04X", os::k_usOwnUsbVendorId, options.usProductId);
    const fs::path usbDevice = os::GetSystemPath("/sys/devices/simulated/usb9/9-1");
    const fs::path usbInterface = usbDevice / ("9-1:1." + std::to_string(k_nRadioInterface));
    const fs::path hidDevice = usbInterface / (std::string("0003:") + rchIds + ".0001");
    WriteText(usbDevice / "product", "Headset radio");
    WriteText(usbInterface / "bInterfaceNumber", "0" + std::to_string(k_nRadioInterface));
    char rchUevent[256];
    snprintf(rchUevent, sizeof(rchUevent),
             "HID_ID=0003:%08X:%08X\nHID_NAME=Headset radio\nHID_UNIQ=%s", os::k_usOwnUsbVendorId,
             options.usProductId, options.sSerial.c_str());
    WriteText(hidDevice / "uevent", rchUevent);

    const fs::path classEntry = os::GetSystemPath("/sys/class/hidraw/" + options.sNode);
    fs::create_directories(classEntry);
    std::error_code error;
    fs::remove(classEntry / "device", error);
    fs::create_directory_symlink(hidDevice, classEntry / "device");
    fs::create_directories(os::GetSystemPath("/dev"));
}

/// 0 when the radio takes the report.
uint8_t TakeReport(Radio_t& radio, std::span<const uint8_t> report) {
    if (report.size() < 2 || report[0] != k_unRadioReportId)
        return 1;
    const std::span<const uint8_t> payload = report.subspan(1);
    if (payload[0] == k_unReadModeCommand) {
        radio.unLastCommand = k_unReadModeCommand;
        return 0;
    }
    if (payload[0] != k_unSetModeCommand || payload.size() < 3 ||
        payload[1] != k_unCommandVersion || payload[2] > 1) {
        return 1;
    }
    radio.unLastCommand = k_unSetModeCommand;
    if (radio.unMode != payload[2]) {
        radio.unMode = payload[2];
        printf("mode %u\n", radio.unMode);
        fflush(stdout);
    }
    return 0;
}

std::vector<uint8_t> ReadReport(const Radio_t& radio, uint8_t unReportId) {
    if (unReportId != k_unRadioReportId)
        return {};
    std::vector<uint8_t> report(hidsocket::k_unMostReportBytes, 0);
    report[0] = k_unRadioReportId;
    report[1] = radio.unLastCommand;
    if (radio.unLastCommand != 0) {
        report[2] = k_unCommandVersion;
        report[3] = radio.unMode;
    }
    return report;
}

/// False once the connection has gone.
bool Serve(os::CPacketSocket& connection, Radio_t& radio, const Options_t& options) {
    std::array<uint8_t, 1 + hidsocket::k_unMostReportBytes + 64> request;
    const auto received = connection.Receive(std::as_writable_bytes(std::span(request)),
                                             os::CDeadline(std::chrono::seconds(0)));
    if (!received)
        return received.Error().IsTimeout();
    if (options.bHang || received->unSize == 0)
        return true;
    const std::span<const uint8_t> body(request.data() + 1, received->unSize - 1);
    std::vector<uint8_t> answer;
    if (request[0] == hidsocket::k_unSetFeature)
        answer = {options.bRefuse ? uint8_t(1) : TakeReport(radio, body)};
    else if (request[0] == hidsocket::k_unGetFeature && !body.empty() && !options.bRefuse)
        answer = ReadReport(radio, body[0]);
    static_cast<void>(
        connection.Send(std::as_bytes(std::span(answer)), os::CDeadline(std::chrono::seconds(1))));
    return true;
}

} // namespace

int main(int nArgs, char** ppArgs) {
    Options_t options;
    for (int i = 1; i < nArgs; ++i) {
        const std::string_view sArg = ppArgs[i];
        const bool bHasValue = i + 1 < nArgs;
        if (sArg == "--serial" && bHasValue)
            options.sSerial = ppArgs[++i];
        else if (sArg == "--product" && bHasValue)
            options.usProductId = static_cast<uint16_t>(std::stoul(ppArgs[++i], nullptr, 16));
        else if (sArg == "--node" && bHasValue)
            options.sNode = ppArgs[++i];
        else if (sArg == "--mode" && bHasValue)
            options.unMode = static_cast<uint8_t>(std::stoul(ppArgs[++i]));
        else if (sArg == "--refuse")
            options.bRefuse = true;
        else if (sArg == "--hang")
            options.bHang = true;
        else {
            fprintf(stderr, "headsetradio: unknown switch %s\n", ppArgs[i]);
            return 2;
        }
    }
    if (os::GetSystemPath("/").size() <= 1) {
        fprintf(stderr, "headsetradio: needs LUMETRA_SYSTEM_ROOT\n");
        return 2;
    }
    WriteSysfsEntries(options);
    auto listener = os::CPacketListener::ListenAtPath(os::GetSystemPath("/dev/" + options.sNode));
    if (!listener) {
        fprintf(stderr, "headsetradio: cannot listen: %s\n", listener.Error().Text().c_str());
        return 1;
    }
    printf("listening\n");
    fflush(stdout);

    Radio_t radio{.unMode = options.unMode};
    std::vector<os::CPacketSocket> connections;
    for (;;) {
        std::vector<pollfd> waits{{.fd = listener->Descriptor().Get(), .events = POLLIN}};
        for (const os::CPacketSocket& connection : connections)
            waits.push_back({.fd = connection.Descriptor().Get(), .events = POLLIN});
        if (poll(waits.data(), waits.size(), -1) < 0)
            continue;
        if (waits[0].revents != 0) {
            if (auto connection = listener->Accept(os::CDeadline(std::chrono::seconds(0))))
                connections.push_back(*std::move(connection));
        }
        for (size_t i = waits.size() - 1; i >= 1; --i) {
            if (waits[i].revents != 0 && !Serve(connections[i - 1], radio, options))
                connections.erase(connections.begin() + static_cast<ptrdiff_t>(i - 1));
        }
    }
}
