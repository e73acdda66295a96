#pragma once

#include "os/usb.h"
#include "vrcommon/hostsystem/usbtopology.h"

#include <cstdint>
#include <string>
#include <vector>

using os::k_usOwnUsbVendorId;

/// The kinds of headset-system devices that the status app tells apart.
enum EUsbDeviceKind : int32_t {
    UsbDeviceKind_None = -1,
    UsbDeviceKind_HeadsetHub = 0,
    UsbDeviceKind_HeadsetHubSecondPort = 1,
    UsbDeviceKind_HeadsetCamera = 2,
    UsbDeviceKind_Headset = 3,
    UsbDeviceKind_HeadsetAudio = 4,
    UsbDeviceKind_HeadsetAudioHub = 5,
    UsbDeviceKind_HeadsetBluetooth = 6,
    UsbDeviceKind_LeftRadio = 7,
    UsbDeviceKind_RightRadio = 8,
};

/// The ids and the port of a hub or device node, zeros for any other node. Each output may be
/// null. True when any of the three is not zero; false for a null node.
bool GetUsbNodeIds(const UsbNode_t* pNode, uint16_t* pusVendorId, uint16_t* pusProductId,
                   uint32_t* punPort);

/// UsbDeviceKind_None for a null node, an unknown one or one without ids.
int32_t ClassifyUsbNode(const UsbNode_t* pNode);

/// A serial port, and the USB device that provides it.
struct UsbSerialPortInfo_t {
    uint16_t usVendorId = 0; ///< 0 for a port that is no USB device's.
    uint16_t usProductId = 0;
    std::string sSerialNumber; ///< The USB device's; empty when unknown.
    std::string sPortName;     ///< The device node, "/dev/ttyACM0".
};

/// The serial ports below GetSystemPath("/sys/class/tty"): those of USB devices, and ports of
/// the machine that are fitted. Whether it found any.
bool EnumerateUsbSerialPorts(std::vector<UsbSerialPortInfo_t>& ports);
