/*
 * Looks for the system's own devices on USB in two ways. The serial lists go through the HID
 * enumeration by product id and merge the results. The probe walks the HID device list for
 * bootloaders, sends each new serial an attribute request, and turns the answer into a hardware id
 * and from that into a device class. A failure at one device drops that device and the walk goes
 * on.
 */
#include "statuspanel/firmware/device/usbprobe.h"

#include "os/usb.h"
#include "statuspanel/hid/hiddevice.h"
#include "statuspanel/hid/hidenumeration.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <initializer_list>

namespace {

constexpr size_t k_unAttributeRecordBytes = 5;
constexpr int k_nReportTries = 1;

// The order of the product ids decides the order of the list: a serial found under two products
// keeps the place of the first.
void AppendSerials(QStringList& serials, std::initializer_list<uint16_t> productIds) {
    for (const uint16_t usProductId : productIds) {
        for (const HidDeviceEntry_t& entry :
             EnumerateHidDevices(os::k_usOwnUsbVendorId, usProductId)) {
            const QString sSerial = QString::fromStdString(entry.sSerial);
            if (!sSerial.isEmpty() && !serials.contains(sSerial))
                serials.append(sSerial);
        }
    }
}

std::optional<BootloaderDevice_t> AskBootloader(const std::string& sSerial) {
    tovask::CHidDevice device;
    device.SetDevice(os::k_usOwnUsbVendorId, k_usBootloaderProductId, sSerial, 0);
    if (!device.Open(true))
        return std::nullopt;
    const std::array<uint8_t, 2> request{k_unBootloaderAttributesCommand, 0x00};
    // A result of 0 is success; without an accepted request there is no answer to read.
    if (device.SendFeatureReport(k_unBootloaderRequestReportId, request.data(), request.size(),
                                 k_nReportTries) != 0) {
        return std::nullopt;
    }
    std::array<uint8_t, k_unBootloaderAnswerBytes> answer{};
    const int nRead = device.GetFeatureReport(k_unBootloaderAnswerReportId, answer.data(),
                                              answer.size(), k_nReportTries);
    // The count includes the report id.
    const std::optional<uint32_t> unHardwareId = ParseBootloaderAttributes(answer, nRead - 1);
    if (!unHardwareId)
        return std::nullopt;
    return BootloaderDevice_t{QString::fromStdString(sSerial), *unHardwareId,
                              DeviceClassFromHardwareId(*unHardwareId)};
}

} // namespace

QStringList ListControllerSerialNumbers() {
    QStringList serials;
    AppendSerials(serials, {k_usControllerProductId, k_usHubProductId});
    return serials;
}

QStringList ListTrackerSerialNumbers() {
    QStringList serials;
    AppendSerials(serials, {k_usTrackerProductId, k_usHubProductId, k_usControllerProductId});
    return serials;
}

QStringList ListHeadsetSerialNumbers() {
    QStringList serials;
    AppendSerials(serials, {k_usHeadsetProductId, k_usHubProductId});
    return serials;
}

// For the data 83 05 01 0A 31 14 22 with 7 bytes arrived, the length is 5, the record at offset 2
// has type 1, and its little-endian value is 0x2214310A.
std::optional<uint32_t> ParseBootloaderAttributes(std::span<const uint8_t> data, int nDataBytes) {
    // A failed read arrives here as a negative count. It is raised to 0 before the conversion to
    // an unsigned size, which would otherwise make it huge and let the whole buffer count as
    // arrived.
    const size_t unArrived = std::min<size_t>(std::max(nDataBytes, 0), data.size());
    if (unArrived < 1 || data[0] != k_unBootloaderAttributesCommand)
        return std::nullopt;
    if (unArrived < 2)
        return std::nullopt;
    // The two bytes taken off are the command and the length; the check above keeps the
    // subtraction from wrapping.
    const size_t unRecordBytes = std::min<size_t>(data[1], unArrived - 2);
    // A record cut off at the end is not read, because its five bytes must all lie within the
    // counted length.
    for (size_t unOffset = 2; unOffset + k_unAttributeRecordBytes <= 2 + unRecordBytes;
         unOffset += k_unAttributeRecordBytes) {
        if (data[unOffset] != k_unHardwareIdRecordType)
            continue;
        return uint32_t(data[unOffset + 1]) | uint32_t(data[unOffset + 2]) << 8 |
               uint32_t(data[unOffset + 3]) << 16 | uint32_t(data[unOffset + 4]) << 24;
    }
    return std::nullopt;
}

// 0x2214310A has the top byte 0x22 and so gives 1, a headset. An unlisted byte gives 0, and the
// caller has to settle the class by other means.
int32_t DeviceClassFromHardwareId(uint32_t unHardwareId) {
    switch (unHardwareId >> 24) {
    case 0x11:
    case 0x81:
        return 2;
    case 0x22:
    case 0x85:
        return 1;
    case 0x84:
        return 3;
    default:
        return 0;
    }
}

std::vector<BootloaderDevice_t> ProbeBootloaderDevices() {
    // Refreshes the list first, since the count and the entries read below come from it.
    tovask::CHidDevice::EnumerateDevices(false);
    std::vector<BootloaderDevice_t> devices;
    QSet<QString> answered;
    std::array<char, 256> rchSerial{};
    for (int nIndex = 0; nIndex < tovask::CHidDevice::GetDeviceCount(); ++nIndex) {
        int nVendorId = 0, nProductId = 0;
        if (!tovask::CHidDevice::GetDeviceInfo(nIndex, &nVendorId, &nProductId, nullptr, 0,
                                               rchSerial.data(), rchSerial.size()) ||
            nVendorId != os::k_usOwnUsbVendorId || nProductId != k_usBootloaderProductId) {
            continue;
        }
        const QString sSerial = QString::fromUtf8(rchSerial.data());
        if (sSerial.isEmpty() || answered.contains(sSerial))
            continue;
        if (std::optional<BootloaderDevice_t> device = AskBootloader(rchSerial.data())) {
            // Marked after an answer, not before: when one list entry of a serial stays silent,
            // another entry with the same serial still gets its try.
            answered.insert(sSerial);
            devices.push_back(*std::move(device));
        }
    }
    return devices;
}
