#pragma once

#include "statuspanel/hid/hidenumeration.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tovask {

class CHidHandle;

/// One of the system's own USB HID devices, by vendor, product and serial or by its HID path,
/// for feature reports. The process-wide table of attached devices, which EnumerateDevices fills
/// and the rest read, is guarded by one lock, so that the GUI thread and the base-station worker
/// may both use it; a device object belongs to one thread at a time.
class CHidDevice {
public:
    /// Of the table; devices beyond it are not listed.
    static constexpr int k_nMostDevices = 64;

    CHidDevice();
    virtual ~CHidDevice();

    /// Refills the table with the devices of the system's own vendor and then the partner's.
    static int EnumerateDevices(bool bLog);
    static int GetDeviceCount();
    /// False for an index outside the table. Any output may be null; texts are cut to their
    /// buffer and end with a zero.
    static bool GetDeviceInfo(int nIndex, int* pnVendorId, int* pnProductId, char* pchProduct,
                              size_t unProductSize, char* pchSerial, size_t unSerialSize);

    /// Chooses the device: a HID path, or a serial of the vendor's (the product then comes from
    /// the table). The selector is the interface number plus one; 0 or less is interface 0 for a
    /// serial.
    void SetDevice(int nVendorId, int nProductId, const std::string& sSerialOrPath,
                   int nInterfaceSelector);
    virtual bool Open(bool bQuiet);
    void Close();
    bool IsOpen() const { return m_pHandle != nullptr; }

    /// Reads the feature report into the buffer, without its report id unless that is 0; the
    /// device's result, negative when it did not answer within the tries or 0.1 s. No try begins
    /// after those 0.1 s, but one try waits for the device's answer as long as the node's
    /// transport does.
    int GetFeatureReport(uint8_t unReportId, uint8_t* pBuffer, size_t unBufferSize, int nTries);
    /// 0, or -1 when the device did not take it within the tries or 0.1 s, as for a read.
    int SendFeatureReport(uint8_t unReportId, const uint8_t* pData, size_t unLength, int nTries);

private:
    int m_nVendorId = 0;
    int m_nProductId = 0;
    std::string m_sSerial;
    std::string m_sPath;
    /// The smallest payload of a sent feature report.
    int m_nReportSize = 0;
    int m_nInterfaceSelector = 0;
    std::unique_ptr<CHidHandle> m_pHandle;
};

} // namespace tovask

/// The first device of the vendor that matches the product and serial, and the interface when
/// the selector is above 0; null when none does or it cannot be opened.
std::unique_ptr<tovask::CHidHandle> OpenHidDeviceBySerial(int nVendorId, int nProductId,
                                                          const std::string& sSerial,
                                                          int nInterfaceSelector);
