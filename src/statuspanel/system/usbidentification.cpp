/*
 * Names headset-system USB devices by vendor id, product id and port, and lists the machine's
 * serial ports with the USB identity behind them. For a node of the USB tree, ClassifyUsbNode
 * takes the ids from GetUsbNodeIds and looks them up in a constant rule table. The serial port
 * list comes from sysfs instead: a terminal's device link is resolved, and the folders above it
 * are searched for the one that holds the USB attributes. The two halves share no state, and the
 * code keeps none between calls.
 */
#include "statuspanel/system/usbidentification.h"

#include "os/files.h"
#include "os/system.h"
#include "vrcore/files.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"

#include <array>
#include <charconv>
#include <optional>

namespace {

constexpr uint32_t k_unAnyPort = 0;

struct UsbKindRule_t {
    uint16_t usVendorId;
    uint16_t usProductId;
    uint32_t unPort; ///< k_unAnyPort matches every port.
    EUsbDeviceKind eKind;
};

// Searched from the top, and the first match wins. Where one id pair stands for several devices
// the port tells them apart: 0x0BB4/0x2C87 is audio on port 2, Bluetooth on port 5, and no known
// kind on port 3.
constexpr std::array k_kindRules = {
    UsbKindRule_t{0x0424, 0x2744, k_unAnyPort, UsbDeviceKind_HeadsetHub},
    UsbKindRule_t{0x0424, 0x274D, k_unAnyPort, UsbDeviceKind_HeadsetHubSecondPort},
    UsbKindRule_t{0x0424, 0x274E, k_unAnyPort, UsbDeviceKind_HeadsetHubSecondPort},
    UsbKindRule_t{0x0424, 0x0012, k_unAnyPort, UsbDeviceKind_HeadsetAudioHub},
    UsbKindRule_t{0x0D8C, 0x0012, k_unAnyPort, UsbDeviceKind_HeadsetAudioHub},
    UsbKindRule_t{0x0BB4, 0x0306, k_unAnyPort, UsbDeviceKind_HeadsetCamera},
    UsbKindRule_t{0x0BB4, 0x2210, k_unAnyPort, UsbDeviceKind_HeadsetHub},
    UsbKindRule_t{0x0BB4, 0x2744, k_unAnyPort, UsbDeviceKind_HeadsetHub},
    UsbKindRule_t{0x0BB4, 0x2C87, 2, UsbDeviceKind_HeadsetAudio},
    UsbKindRule_t{0x0BB4, 0x2C87, 5, UsbDeviceKind_HeadsetBluetooth},
    UsbKindRule_t{0x114D, 0x8328, k_unAnyPort, UsbDeviceKind_HeadsetAudio},
    UsbKindRule_t{k_usOwnUsbVendorId, 0x2000, k_unAnyPort, UsbDeviceKind_Headset},
    UsbKindRule_t{k_usOwnUsbVendorId, 0x2100, 6, UsbDeviceKind_LeftRadio},
    UsbKindRule_t{k_usOwnUsbVendorId, 0x2101, 6, UsbDeviceKind_LeftRadio},
    UsbKindRule_t{k_usOwnUsbVendorId, 0x2100, 7, UsbDeviceKind_RightRadio},
    UsbKindRule_t{k_usOwnUsbVendorId, 0x2101, 7, UsbDeviceKind_RightRadio},
};

/// The USB device folder at or above a device's folder, below "/sys/devices".
std::optional<std::string> FindUsbDeviceFolder(std::string sFolder) {
    const std::string sDevices = os::GetSystemPath("/sys/devices");
    // A USB serial device usually resolves to an interface folder, while idVendor lies in the
    // device's folder above it, so the search climbs one folder at a time. It ends at the root
    // itself, and at once for a path outside it.
    while (sFolder.size() > sDevices.size() && sFolder.starts_with(sDevices)) {
        if (os::GetFileInfo(JoinPath(sFolder, "idVendor")))
            return sFolder;
        sFolder = StripFilename(sFolder);
    }
    return std::nullopt;
}

std::string ReadAttribute(const std::string& sPath) {
    const auto sText = ReadFileLimited(sPath, k_ulMaxSmallFileBytes);
    return sText ? std::string(TrimString(*sText)) : std::string();
}

/// Four hexadecimal digits; 0 when unreadable.
uint16_t ReadUsbId(const std::string& sPath) {
    const std::string sText = ReadAttribute(sPath);
    uint16_t usId = 0;
    // from_chars skips no blanks and takes no 0x prefix, hence the trimmed text. Without a digit,
    // or above 0xFFFF, it leaves usId at 0; "0424" gives 0x0424.
    std::from_chars(sText.data(), sText.data() + sText.size(), usId, 16);
    return usId;
}

/// A port of the machine's own that is not fitted still has a folder; its kind says so.
bool IsFittedPort(const std::string& sTty) {
    const auto sType = ReadFileLimited(JoinPath(sTty, "type"), k_ulMaxSmallFileBytes);
    // Without a readable type the port is kept; just the text "0" rules it out.
    return !sType || TrimString(*sType) != "0";
}

} // namespace

bool GetUsbNodeIds(const UsbNode_t* pNode, uint16_t* pusVendorId, uint16_t* pusProductId,
                   uint32_t* punPort) {
    if (!pNode)
        return false;
    const bool bConnected =
        pNode->eType == EUsbNodeType::Hub || pNode->eType == EUsbNodeType::Device;
    const uint16_t usVendorId = bConnected ? pNode->unVendorId : 0;
    const uint16_t usProductId = bConnected ? pNode->unProductId : 0;
    const uint32_t unPort = bConnected ? pNode->unPort : 0;
    // The outputs are written even when the result is false, so a caller sees zeros for a node of
    // another type.
    if (pusVendorId)
        *pusVendorId = usVendorId;
    if (pusProductId)
        *pusProductId = usProductId;
    if (punPort)
        *punPort = unPort;
    return usVendorId != 0 || usProductId != 0 || unPort != 0;
}

int32_t ClassifyUsbNode(const UsbNode_t* pNode) {
    uint16_t usVendorId = 0, usProductId = 0;
    uint32_t unPort = 0;
    if (!GetUsbNodeIds(pNode, &usVendorId, &usProductId, &unPort))
        return UsbDeviceKind_None;
    for (const UsbKindRule_t& rule : k_kindRules) {
        if (rule.usVendorId == usVendorId && rule.usProductId == usProductId &&
            (rule.unPort == k_unAnyPort || rule.unPort == unPort))
            return rule.eKind;
    }
    return UsbDeviceKind_None;
}

bool EnumerateUsbSerialPorts(std::vector<UsbSerialPortInfo_t>& ports) {
    ports.clear();
    const std::string sClass = os::GetSystemPath("/sys/class/tty");
    const auto names = os::ListFolder(sClass);
    if (!names)
        return false;

    for (const std::string& sName : *names) {
        const std::string sTty = JoinPath(sClass, sName);
        // Terminals of the kernel's own, such as the consoles, have no device.
        const auto sDevice = os::ResolvePath(JoinPath(sTty, "device"));
        if (!sDevice)
            continue;
        UsbSerialPortInfo_t port{.sPortName = "/dev/" + sName};
        // Ports of USB devices skip the fitted test, which is asked of the remaining ports alone.
        if (const auto sUsbDevice = FindUsbDeviceFolder(*sDevice)) {
            port.usVendorId = ReadUsbId(JoinPath(*sUsbDevice, "idVendor"));
            port.usProductId = ReadUsbId(JoinPath(*sUsbDevice, "idProduct"));
            port.sSerialNumber = ReadAttribute(JoinPath(*sUsbDevice, "serial"));
        } else if (!IsFittedPort(sTty)) {
            continue;
        }
        ports.push_back(std::move(port));
    }
    return !ports.empty();
}
