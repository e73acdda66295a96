#include "statuspanel/firmware/reboot/onyxahmdreboothelper.h"

#include "os/clock.h"
#include "os/usb.h"
#include "statuspanel/firmware/device/usbprobe.h"
#include "statuspanel/hid/hiddevice.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<uint32_t, 3> k_rebootableBoards{0x22143109, 0x22132109, 0x22154109};
constexpr double k_dSettleSeconds = 3.0;
constexpr double k_dMostWaitSeconds = 15.0;
constexpr int k_nReportTries = 1;

double NowSeconds() {
    return static_cast<double>(os::GetTicks()) / os::k_nTicksPerSecond;
}

/// The serials of the own vendor's hubs in the device table, which EnumerateDevices filled.
QStringList ListHubSerials() {
    QStringList serials;
    std::array<char, 256> rchSerial{};
    for (int nIndex = 0; nIndex < tovask::CHidDevice::GetDeviceCount(); ++nIndex) {
        int nVendorId = 0, nProductId = 0;
        if (tovask::CHidDevice::GetDeviceInfo(nIndex, &nVendorId, &nProductId, nullptr, 0,
                                              rchSerial.data(), rchSerial.size()) &&
            nVendorId == os::k_usOwnUsbVendorId && nProductId == k_usHubProductId) {
            serials.append(QString::fromUtf8(rchSerial.data()));
        }
    }
    return serials;
}

bool SendReboot(const QString& sSerial) {
    tovask::CHidDevice device;
    device.SetDevice(os::k_usOwnUsbVendorId, k_usHubProductId, sSerial.toStdString(), 0);
    if (!device.Open(true))
        return false;
    std::array<uint8_t, CQOnyxaHmdRebootHelper::k_unBoardReportBytes> board{};
    const int nRead = device.GetFeatureReport(CQOnyxaHmdRebootHelper::k_unBoardReportId,
                                              board.data(), board.size(), k_nReportTries);
    // The count includes the report id.
    if (nRead < static_cast<int>(board.size()))
        return false;
    const size_t unAt = CQOnyxaHmdRebootHelper::k_unBoardIdOffset;
    const uint32_t unBoard = uint32_t(board[unAt]) | uint32_t(board[unAt + 1]) << 8 |
                             uint32_t(board[unAt + 2]) << 16 | uint32_t(board[unAt + 3]) << 24;
    if (std::find(k_rebootableBoards.begin(), k_rebootableBoards.end(), unBoard) ==
        k_rebootableBoards.end()) {
        return false;
    }
    const std::array<uint8_t, 4> reboot{0x01, 0x00, 0x00, 0x00};
    return device.SendFeatureReport(CQOnyxaHmdRebootHelper::k_unRebootReportId, reboot.data(),
                                    reboot.size(), k_nReportTries) == 0;
}

} // namespace

CQOnyxaHmdRebootHelper::~CQOnyxaHmdRebootHelper() {
    m_rebooting.clear();
}

void CQOnyxaHmdRebootHelper::StartReboot() {
    Reset();
    tovask::CHidDevice::EnumerateDevices(false);
    for (const QString& sSerial : ListHubSerials()) {
        if (SendReboot(sSerial)) {
            m_rebooting.append(sSerial);
            m_dRebootTime = NowSeconds();
        }
    }
}

void CQOnyxaHmdRebootHelper::Reset() {
    m_rebooting.clear();
    m_dRebootTime = 0;
}

bool CQOnyxaHmdRebootHelper::Poll() {
    if (m_rebooting.isEmpty())
        return true;
    if (m_dRebootTime == 0)
        m_dRebootTime = NowSeconds();
    const double dElapsed = NowSeconds() - m_dRebootTime;
    // A hub that has not yet gone away must not count as back.
    if (dElapsed < k_dSettleSeconds)
        return false;
    if (dElapsed > k_dMostWaitSeconds) {
        Reset();
        return true;
    }
    tovask::CHidDevice::EnumerateDevices(false);
    for (const QString& sSerial : ListHubSerials())
        m_rebooting.removeAll(sSerial);
    return m_rebooting.isEmpty();
}
