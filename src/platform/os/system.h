#pragma once

#include "os/error.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace os {

/// Where a path below "/sys" or "/run" is read: LUMETRA_SYSTEM_ROOT puts a folder in front of it.
std::string GetSystemPath(std::string_view svAbsolutePath);

/// The first line of such a file; empty when it cannot be read.
std::string ReadSystemAttribute(std::string_view svAbsolutePath);

/// As in "6.1.0-18-amd64".
std::string GetKernelRelease();

/// Whether the login session is locked, in the background or remote. False without a login manager.
bool IsSessionLockedOrRemote();

/// A product id of 0 matches every device of the vendor.
bool IsUsbDevicePresent(uint16_t usVendorId, uint16_t usProductId);

/// 0 when there is no such process.
uint32_t GetParentProcessId(uint32_t unProcessId);

CStatus FillRandom(std::span<uint8_t> bytes);

/// Hands a file or URL to the desktop's program for it, without waiting for that.
CStatus OpenOnDesktop(const std::string& sFileOrUrl);

} // namespace os
