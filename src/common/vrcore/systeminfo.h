#pragma once

#include <cstdint>
#include <string>

/// The generations of Windows by which features, settings and reports tell systems apart.
enum EWindowsVersion : int32_t {
    WindowsVersion_Unknown = 0,
    WindowsVersion_2000 = 6,
    WindowsVersion_XP = 7,
    WindowsVersion_2003 = 8,
    WindowsVersion_Vista = 9,
    WindowsVersion_7 = 10,
    WindowsVersion_2008 = 11,
    WindowsVersion_2012 = 12,
    WindowsVersion_8 = 13,
    WindowsVersion_8_1 = 14,
    WindowsVersion_2012R2 = 15,
    WindowsVersion_10 = 16,
    WindowsVersion_11 = 17,
};

/// The generation whose features apply: the newest, or the number in LUMETRA_WINDOWS_VERSION.
EWindowsVersion GetWindowsVersion();

struct OSVersionInfo_t {
    EWindowsVersion eVersionCode = WindowsVersion_Unknown;
    uint32_t unMajor = 0; ///< The numbers are the kernel's.
    uint32_t unMinor = 0;
    uint32_t unBuild = 0;
    std::string sName; ///< As in "Linux 6.1.0-18-amd64".
};

/// False, with only the code filled in, when the kernel does not tell its version.
bool GetOSVersionInfo(OSVersionInfo_t& info);

/// Whether this process may neither start programs nor reach most files. Only
/// LUMETRA_APP_CONTAINER says so.
bool IsAppContainerProcess();

/// Whether the user's session is locked, in the background or remote.
bool IsWorkstationLocked();

/// A product id of 0 matches every device of the vendor.
bool IsUsbDevicePresent(uint16_t usVendorId, uint16_t usProductId);
