// The system's own HID devices on USB, one per process. It needs LUMETRA_SYSTEM_ROOT, below which
// it writes the sysfs entries of a USB device with one HID interface and puts a Unix socket in
// place of the node /dev/hidrawN. By default it is the headset radio (vendor 0x2432, product
// 0x2102 unless told), whose feature report 0xFF carries the radio's commands, in its first
// payload byte:
//   0xB5, 0x01, M  sets the radio mode: 1 Bluetooth LE, 0 the first-generation radio;
//   0xB6           asks for the mode, which the next read of report 0xFF answers: 0xB6, 0x01, M.
// Anything else is refused. One line on standard output per change: "mode M".
//
// --bootloader HWID makes it a device in its bootloader (product 0x2301): feature report 0 with
// 0x83 0x00 asks for its attributes, and report 0xFF answers 0x83, a length and one record of type
// 1 with the hardware id, little-endian; --attribute-length N puts N in the length byte instead.
// --hub BOARD makes it the headset's hub (product 0x2300): report 5 holds the board id at byte 40
// of its 52 data bytes, and report 0x16 with 01 00 00 00 restarts it: it leaves the bus for
// --reboot-seconds S (4 unless told) and comes back; one line "reboot" when it goes.
// --state keeps it in step with the simulated device of its serial (simdevices), which the update
// tools change: the product id it shows, in its bootloader or not, its hardware id, and whether
// it is on the bus. In its bootloader such a device takes an image over the cable, as
// simdevices/cableprotocol.h says, and keeps the version that it runs then in that state; one line
// "flashed COMPONENT VERSION" or "refused REASON" on standard output each.
// Switches: --serial TEXT (default "2F8C1E90-01B"), --product HEX, --node NAME (default hidraw7),
// --mode M (at start), --refuse (takes no report), --hang (answers nothing), --answer-delay MS
// (answers each request that late, as a device on a loaded machine may), --hold-first-answer
// (a connection's first answer comes only with its second request, before that one's answer).

#include "os/clock.h"
#include "os/packetsocket.h"
#include "os/system.h"
#include "os/usb.h"
#include "simdevices/cableprotocol.h"
#include "simdevices/simdevice.h"
#include "statuspanel/hid/hidsocketprotocol.h"
#include "vrcore/encoding.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uint8_t k_unRadioReportId = 0xFF;
constexpr uint16_t k_usBootloaderProductId = 0x2301;
constexpr uint16_t k_usHubProductId = 0x2300;
constexpr uint8_t k_unAttributesRequestReportId = 0x00;
constexpr uint8_t k_unAttributesCommand = 0x83;
constexpr uint8_t k_unHardwareIdRecord = 1;
constexpr uint8_t k_unBoardReportId = 0x05;
constexpr size_t k_unBoardReportDataBytes = 52;
constexpr size_t k_unBoardIdOffset = 40;
constexpr uint8_t k_unRebootReportId = 0x16;
constexpr uint8_t k_unSetModeCommand = 0xB5;
constexpr uint8_t k_unReadModeCommand = 0xB6;
constexpr uint8_t k_unCommandVersion = 0x01;
/// The first interface: callers choose it with selector 1, the number plus one.
constexpr int k_nRadioInterface = 0;
/// The largest image that a bootloader's flash holds.
constexpr uint32_t k_unMostImageBytes = 1024 * 1024;

enum class ERole { Radio, Bootloader, Hub };

struct Options_t {
    ERole eRole = ERole::Radio;
    uint32_t unHardwareId = 0;
    int nAttributeLength = 5;
    uint32_t unBoardId = 0;
    double dRebootSeconds = 4.0;
    bool bFollowState = false;
    std::string sSerial = "2F8C1E90-01B";
    uint16_t usProductId = 0x2102;
    std::string sNode = "hidraw7";
    uint8_t unMode = 0;
    bool bRefuse = false;
    bool bHang = false;
    std::chrono::milliseconds answerDelay{0};
    bool bHoldFirstAnswer = false;
};

/// One open handle of a caller's.
struct Connection_t {
    os::CPacketSocket socket;
    int nRequests = 0;
    /// The first answer, while --hold-first-answer keeps it back.
    std::vector<uint8_t> heldAnswer;
};

/// An image on its way into the bootloader, and the answer to the last command.
struct Transfer_t {
    bool bBegun = false;
    std::string sComponent;
    uint32_t unSize = 0;
    uint32_t unCrc = 0;
    std::vector<uint8_t> image;
    uint8_t unLastCommand = 0;
    uint8_t unStatus = 0;
    std::string sReason;
};

struct Radio_t {
    uint8_t unMode = 0;
    /// The command whose answer the next read gives.
    uint8_t unLastCommand = 0;
    /// A bootloader answers its attributes only once asked.
    bool bAttributesAsked = false;
    /// Seconds on the monotonic clock until which the device is off the bus; 0 for none.
    double dOfflineUntil = 0;
    /// What the kernel lists now: the product id, or 0 while off the bus.
    uint16_t usListedProductId = 0;
    /// With --state: whether the simulated device is in its bootloader, which takes an image over
    /// the cable.
    bool bInBootloader = false;
    Transfer_t transfer;
};

double NowSeconds() {
    return static_cast<double>(os::GetTicks()) / os::k_nTicksPerSecond;
}

void WriteText(const fs::path& file, const std::string& sText) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << sText << "\n";
}

/// The device as the kernel lists it: the USB device, its interface, the HID device on that, and
/// the hidraw class entry that points there.
void WriteSysfsEntries(const Options_t& options, uint16_t usProductId) {
    char rchIds[64];
    snprintf(rchIds, sizeof(rchIds), "%04X:%04X", os::k_usOwnUsbVendorId, usProductId);
    // One USB device per node, so that several stand-ins can be attached at once.
    const fs::path usbDevice =
        os::GetSystemPath("/sys/devices/simulated/" + options.sNode + "/9-1");
    const fs::path usbInterface = usbDevice / ("9-1:1." + std::to_string(k_nRadioInterface));
    const fs::path hidDevice = usbInterface / (std::string("0003:") + rchIds + ".0001");
    std::error_code error;
    // A device that shows another product id is another device to the kernel.
    fs::remove_all(usbDevice, error);
    WriteText(usbDevice / "product", "Headset radio");
    WriteText(usbInterface / "bInterfaceNumber", "0" + std::to_string(k_nRadioInterface));
    char rchUevent[256];
    snprintf(rchUevent, sizeof(rchUevent),
             "HID_ID=0003:%08X:%08X\nHID_NAME=Headset radio\nHID_UNIQ=%s", os::k_usOwnUsbVendorId,
             usProductId, options.sSerial.c_str());
    WriteText(hidDevice / "uevent", rchUevent);

    const fs::path classEntry = os::GetSystemPath("/sys/class/hidraw/" + options.sNode);
    fs::create_directories(classEntry);
    fs::remove(classEntry / "device", error);
    fs::create_directory_symlink(hidDevice, classEntry / "device");
    fs::create_directories(os::GetSystemPath("/dev"));
}

void RemoveSysfsEntries(const Options_t& options) {
    std::error_code error;
    fs::remove_all(os::GetSystemPath("/sys/class/hidraw/" + options.sNode), error);
}

/// Lists the device as it is now, when that changed.
void UpdateListing(Radio_t& radio, const Options_t& options, uint16_t usProductId, bool bOnBus) {
    const uint16_t usListed = bOnBus ? usProductId : 0;
    if (usListed == radio.usListedProductId)
        return;
    radio.usListedProductId = usListed;
    if (bOnBus)
        WriteSysfsEntries(options, usProductId);
    else
        RemoveSysfsEntries(options);
}

/// In step with the simulated device that the update tools change.
void FollowState(Radio_t& radio, Options_t& options) {
    bool bOnBus = NowSeconds() >= radio.dOfflineUntil;
    uint16_t usProductId = options.usProductId;
    if (options.bFollowState) {
        if (const auto device = simdevices::LoadDevice(options.sSerial)) {
            usProductId = device->ShownProductId();
            options.unHardwareId = device->unHardwareId;
            radio.bInBootloader = device->bInBootloader;
            bOnBus = bOnBus && !device->IsOffline();
        }
    }
    UpdateListing(radio, options, usProductId, bOnBus);
}

/// 0 when the bootloader takes the report.
uint8_t TakeBootloaderReport(Radio_t& radio, std::span<const uint8_t> report) {
    if (report.size() < 3 || report[0] != k_unAttributesRequestReportId ||
        report[1] != k_unAttributesCommand || report[2] != 0x00) {
        return 1;
    }
    radio.bAttributesAsked = true;
    return 0;
}

std::vector<uint8_t> ReadBootloaderReport(const Radio_t& radio, const Options_t& options,
                                          uint8_t unReportId) {
    if (unReportId != k_unRadioReportId || !radio.bAttributesAsked)
        return {};
    std::vector<uint8_t> report(1 + 62, 0);
    report[0] = k_unRadioReportId;
    report[1] = k_unAttributesCommand;
    report[2] = static_cast<uint8_t>(options.nAttributeLength);
    report[3] = k_unHardwareIdRecord;
    for (int i = 0; i < 4; ++i)
        report[4 + i] = static_cast<uint8_t>(options.unHardwareId >> (8 * i));
    return report;
}

uint32_t ReadU32(std::span<const uint8_t> bytes, size_t unAt) {
    return uint32_t(bytes[unAt]) | uint32_t(bytes[unAt + 1]) << 8 |
           uint32_t(bytes[unAt + 2]) << 16 | uint32_t(bytes[unAt + 3]) << 24;
}

/// Drops what came of the image: the next image begins anew.
uint8_t RefuseTransfer(Transfer_t& transfer, uint8_t unCommand, const std::string& sReason) {
    transfer = {.unLastCommand = unCommand, .unStatus = 1, .sReason = sReason};
    printf("refused %s\n", sReason.c_str());
    fflush(stdout);
    return 1;
}

/// The image's end: checked whole, then run, its version kept in the device's state.
uint8_t EndTransfer(Transfer_t& transfer, const Options_t& options) {
    if (transfer.image.size() != transfer.unSize) {
        return RefuseTransfer(transfer, simdevices::k_unEndCommand,
                              "an image of " + std::to_string(transfer.image.size()) +
                                  " bytes where " + std::to_string(transfer.unSize) +
                                  " were announced");
    }
    if (ComputeCRC32(0, transfer.image.data(), transfer.image.size()) != transfer.unCrc)
        return RefuseTransfer(transfer, simdevices::k_unEndCommand,
                              "the image is not the one announced: its CRC differs");
    const std::string_view svImage(reinterpret_cast<const char*>(transfer.image.data()),
                                   transfer.image.size());
    const auto header = simdevices::ParseFirmwareImageHeader(svImage);
    if (const std::optional<std::string> sRefusal =
            simdevices::ImageRefusal(options.usProductId, transfer.sComponent, header))
        return RefuseTransfer(transfer, simdevices::k_unEndCommand, *sRefusal);
    std::optional<simdevices::SimDevice_t> device = simdevices::LoadDevice(options.sSerial);
    if (!device)
        return RefuseTransfer(transfer, simdevices::k_unEndCommand, "the device has no state");
    device->versions[transfer.sComponent] = header->ulVersion;
    if (!simdevices::SaveDevice(*device))
        return RefuseTransfer(transfer, simdevices::k_unEndCommand, "the flash was not written");
    printf("flashed %s %llu\n", transfer.sComponent.c_str(),
           static_cast<unsigned long long>(header->ulVersion));
    fflush(stdout);
    transfer = {.unLastCommand = simdevices::k_unEndCommand};
    return 0;
}

/// 0 when the bootloader takes the command (the report's bytes after its id).
uint8_t TakeTransferReport(Radio_t& radio, const Options_t& options,
                           std::span<const uint8_t> command) {
    Transfer_t& transfer = radio.transfer;
    if (command.empty())
        return RefuseTransfer(transfer, 0, "an empty command");
    const uint8_t unCommand = command[0];
    if (!radio.bInBootloader)
        return RefuseTransfer(transfer, unCommand, "the device is not in its bootloader");
    switch (unCommand) {
    case simdevices::k_unBeginCommand: {
        if (command.size() < simdevices::k_unBeginHeaderBytes ||
            command.size() != simdevices::k_unBeginHeaderBytes + command[9])
            return RefuseTransfer(transfer, unCommand, "a begin command of the wrong length");
        const uint32_t unSize = ReadU32(command, 1);
        if (unSize == 0 || unSize > k_unMostImageBytes)
            return RefuseTransfer(transfer, unCommand,
                                  "an image of " + std::to_string(unSize) + " bytes");
        transfer = {.bBegun = true,
                    .sComponent = std::string(command.begin() + 10, command.end()),
                    .unSize = unSize,
                    .unCrc = ReadU32(command, 5)};
        break;
    }
    case simdevices::k_unDataCommand: {
        if (!transfer.bBegun)
            return RefuseTransfer(transfer, unCommand, "data before a begin command");
        if (command.size() < simdevices::k_unDataFrameBytes || command[5] == 0 ||
            command[5] > simdevices::k_unMostDataBytes ||
            command.size() != simdevices::k_unDataFrameBytes + command[5])
            return RefuseTransfer(transfer, unCommand, "a data command of the wrong length");
        if (simdevices::TransferChecksum(command.first(command.size() - 1)) != command.back())
            return RefuseTransfer(transfer, unCommand, "a data command with a bad checksum");
        const uint32_t unOffset = ReadU32(command, 1);
        if (unOffset != transfer.image.size())
            return RefuseTransfer(transfer, unCommand,
                                  "data at offset " + std::to_string(unOffset) + " where " +
                                      std::to_string(transfer.image.size()) + " was due");
        if (unOffset + command[5] > transfer.unSize)
            return RefuseTransfer(transfer, unCommand, "more data than the announced image");
        transfer.image.insert(transfer.image.end(), command.begin() + 6, command.end() - 1);
        break;
    }
    case simdevices::k_unEndCommand:
        if (!transfer.bBegun)
            return RefuseTransfer(transfer, unCommand, "an end before a begin command");
        if (command.size() != 1)
            return RefuseTransfer(transfer, unCommand, "an end command of the wrong length");
        return EndTransfer(transfer, options);
    default:
        return RefuseTransfer(transfer, unCommand, "an unknown command");
    }
    transfer.unLastCommand = unCommand;
    transfer.unStatus = 0;
    transfer.sReason.clear();
    return 0;
}

std::vector<uint8_t> ReadTransferReport(const Transfer_t& transfer) {
    std::vector<uint8_t> report{simdevices::k_unTransferReportId, transfer.unLastCommand,
                                transfer.unStatus};
    report.insert(report.end(), transfer.sReason.begin(), transfer.sReason.end());
    report.resize(std::min(report.size(), hidsocket::k_unMostReportBytes));
    return report;
}

/// 0 when the hub takes the report.
uint8_t TakeHubReport(Radio_t& radio, const Options_t& options, std::span<const uint8_t> report) {
    const std::array<uint8_t, 5> reboot{k_unRebootReportId, 0x01, 0x00, 0x00, 0x00};
    if (report.size() < reboot.size() || !std::equal(reboot.begin(), reboot.end(), report.begin()))
        return 1;
    radio.dOfflineUntil = NowSeconds() + options.dRebootSeconds;
    printf("reboot\n");
    fflush(stdout);
    return 0;
}

std::vector<uint8_t> ReadHubReport(const Options_t& options, uint8_t unReportId) {
    if (unReportId != k_unBoardReportId)
        return {};
    std::vector<uint8_t> report(1 + k_unBoardReportDataBytes, 0);
    report[0] = k_unBoardReportId;
    for (size_t i = 0; i < 4; ++i)
        report[1 + k_unBoardIdOffset + i] = static_cast<uint8_t>(options.unBoardId >> (8 * i));
    return report;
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

/// What the device answers to one request, by its kind and body.
std::vector<uint8_t> Answer(uint8_t unKind, std::span<const uint8_t> body, Radio_t& radio,
                            const Options_t& options) {
    std::vector<uint8_t> answer;
    // A device that follows its simulated state has a bootloader that takes images.
    const bool bTransfer =
        options.bFollowState && !body.empty() && body[0] == simdevices::k_unTransferReportId;
    if (bTransfer && unKind == hidsocket::k_unSetFeature) {
        answer = {TakeTransferReport(radio, options, body.subspan(1))};
    } else if (bTransfer && unKind == hidsocket::k_unGetFeature) {
        answer = ReadTransferReport(radio.transfer);
    } else if (unKind == hidsocket::k_unSetFeature) {
        uint8_t unResult = 1;
        if (!options.bRefuse) {
            switch (options.eRole) {
            case ERole::Radio:
                unResult = TakeReport(radio, body);
                break;
            case ERole::Bootloader:
                unResult = TakeBootloaderReport(radio, body);
                break;
            case ERole::Hub:
                unResult = TakeHubReport(radio, options, body);
                break;
            }
        }
        answer = {unResult};
    } else if (unKind == hidsocket::k_unGetFeature && !body.empty() && !options.bRefuse) {
        switch (options.eRole) {
        case ERole::Radio:
            answer = ReadReport(radio, body[0]);
            break;
        case ERole::Bootloader:
            answer = ReadBootloaderReport(radio, options, body[0]);
            break;
        case ERole::Hub:
            answer = ReadHubReport(options, body[0]);
            break;
        }
    }
    return answer;
}

void SendAnswer(Connection_t& connection, std::span<const uint8_t> answer) {
    static_cast<void>(
        connection.socket.Send(std::as_bytes(answer), os::CDeadline(std::chrono::seconds(1))));
}

/// False once the connection has gone.
bool Serve(Connection_t& connection, Radio_t& radio, const Options_t& options) {
    std::array<uint8_t, hidsocket::k_unRequestHeaderBytes + hidsocket::k_unMostReportBytes + 64>
        request;
    const auto received = connection.socket.Receive(std::as_writable_bytes(std::span(request)),
                                                    os::CDeadline(std::chrono::seconds(0)));
    if (!received)
        return received.Error().IsTimeout();
    if (options.bHang || received->unSize < hidsocket::k_unRequestHeaderBytes)
        return true;
    const std::span<const uint8_t> message(request.data(), received->unSize);
    std::vector<uint8_t> answer(hidsocket::k_unSequenceBytes);
    std::copy_n(message.begin() + 1, hidsocket::k_unSequenceBytes, answer.begin());
    const std::vector<uint8_t> bytes =
        Answer(message[0], message.subspan(hidsocket::k_unRequestHeaderBytes), radio, options);
    answer.insert(answer.end(), bytes.begin(), bytes.end());

    std::this_thread::sleep_for(options.answerDelay);
    if (++connection.nRequests == 1 && options.bHoldFirstAnswer) {
        connection.heldAnswer = std::move(answer);
        return true;
    }
    if (!connection.heldAnswer.empty())
        SendAnswer(connection, std::exchange(connection.heldAnswer, {}));
    SendAnswer(connection, answer);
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
        else if (sArg == "--bootloader" && bHasValue) {
            options.eRole = ERole::Bootloader;
            options.usProductId = k_usBootloaderProductId;
            options.unHardwareId = static_cast<uint32_t>(std::stoul(ppArgs[++i], nullptr, 16));
        } else if (sArg == "--attribute-length" && bHasValue)
            options.nAttributeLength = std::stoi(ppArgs[++i]);
        else if (sArg == "--hub" && bHasValue) {
            options.eRole = ERole::Hub;
            options.usProductId = k_usHubProductId;
            options.unBoardId = static_cast<uint32_t>(std::stoul(ppArgs[++i], nullptr, 16));
        } else if (sArg == "--reboot-seconds" && bHasValue)
            options.dRebootSeconds = std::stod(ppArgs[++i]);
        else if (sArg == "--state")
            options.bFollowState = true;
        else if (sArg == "--refuse")
            options.bRefuse = true;
        else if (sArg == "--hang")
            options.bHang = true;
        else if (sArg == "--answer-delay" && bHasValue)
            options.answerDelay = std::chrono::milliseconds(std::stoi(ppArgs[++i]));
        else if (sArg == "--hold-first-answer")
            options.bHoldFirstAnswer = true;
        else {
            fprintf(stderr, "headsetradio: unknown switch %s\n", ppArgs[i]);
            return 2;
        }
    }
    if (os::GetSystemPath("/").size() <= 1) {
        fprintf(stderr, "headsetradio: needs LUMETRA_SYSTEM_ROOT\n");
        return 2;
    }
    Radio_t radio{.unMode = options.unMode};
    FollowState(radio, options);
    auto listener = os::CPacketListener::ListenAtPath(os::GetSystemPath("/dev/" + options.sNode));
    if (!listener) {
        fprintf(stderr, "headsetradio: cannot listen: %s\n", listener.Error().Text().c_str());
        return 1;
    }
    printf("listening\n");
    fflush(stdout);

    std::vector<Connection_t> connections;
    for (;;) {
        std::vector<pollfd> waits{{.fd = listener->Descriptor().Get(), .events = POLLIN}};
        for (const Connection_t& connection : connections)
            waits.push_back({.fd = connection.socket.Descriptor().Get(), .events = POLLIN});
        // Woken now and then to follow the simulated device and the end of a restart.
        const int nReady = poll(waits.data(), waits.size(), 100);
        FollowState(radio, options);
        if (nReady <= 0)
            continue;
        if (waits[0].revents != 0) {
            if (auto connection = listener->Accept(os::CDeadline(std::chrono::seconds(0))))
                connections.push_back({.socket = *std::move(connection)});
        }
        for (size_t i = waits.size() - 1; i >= 1; --i) {
            if (waits[i].revents != 0 && !Serve(connections[i - 1], radio, options))
                connections.erase(connections.begin() + static_cast<ptrdiff_t>(i - 1));
        }
    }
}
