#pragma once

#include <cstdint>
#include <functional>
#include <string>

/// A present USB device, as the device search hands it on.
struct TRLUsbDeviceInfo_t {
    std::string sInstanceId; ///< "USB\VID_0BDA&PID_C832\1-4", upper case.
    std::string sAddress;    ///< The kernel's name of the device, "1-4".
};

/// True stops the search at this device.
using TRLUsbDeviceCallback = std::function<bool(const TRLUsbDeviceInfo_t& device)>;

/// 1 when the callback took a present device with both ids, else 0. Every present device counts,
/// whatever its class.
int32_t FindUsbDeviceByVidPid(uint16_t usVendorId, uint16_t usProductId,
                              const TRLUsbDeviceCallback& callback);
bool IsUsbDevicePresent(uint16_t usVendorId, uint16_t usProductId);

/// Takes every such device off the bus and, after a second, back on: 1, or 0 when the devices
/// cannot be listed.
int32_t RestartUsbDevice(uint16_t usVendorId, uint16_t usProductId);
