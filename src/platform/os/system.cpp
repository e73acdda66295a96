/*
 * Answers questions about the running system from kernel and login-manager files, and fills
 * buffers and opens files through it. Paths below /sys and /run go through GetSystemPath(), so one
 * variable redirects them together, while /proc is read directly. The queries give a failed read
 * as an empty string, 0 or false, so their callers cannot tell it from a missing value.
 */
#include "os/system.h"

#include "os/environment.h"
#include "os/files.h"
#include "os/process.h"
#include "os/usb.h"

#include <algorithm>
#include <cstdlib>
#include <sys/random.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace os {
namespace {

/// The number after the label in one of the kernel's files; 0 when there is none.
unsigned long ReadNumber(const std::string& sPath, std::string_view svLabel, int nBase) {
    const auto sText = ReadFile(sPath, k_ulMaxSmallFileBytes);
    const size_t unLabel = sText ? sText->find(svLabel) : std::string::npos;
    if (unLabel == std::string::npos)
        return 0;
    // strtoul skips the blanks after the label and stops at the first other character, so
    // "\nPPid:\t42\n" gives 42.
    return strtoul(sText->c_str() + unLabel + svLabel.size(), nullptr, nBase);
}

} // namespace

std::string GetSystemPath(std::string_view svAbsolutePath) {
    return GetVariable("LUMETRA_SYSTEM_ROOT").append(svAbsolutePath);
}

std::string ReadSystemAttribute(std::string_view svAbsolutePath) {
    const auto sText = ReadFile(GetSystemPath(svAbsolutePath), k_ulMaxSmallFileBytes);
    // Without a newline, find gives npos and substr keeps the whole text.
    return sText ? sText->substr(0, sText->find('\n')) : std::string();
}

std::string GetKernelRelease() {
    utsname names;
    return uname(&names) == 0 ? names.release : "";
}

bool IsSessionLockedOrRemote() {
    const auto sState =
        ReadFile(GetSystemPath("/run/systemd/sessions/") + GetVariable("XDG_SESSION_ID"),
                 k_ulMaxSmallFileBytes);
    // The newlines on both sides make only whole lines match, the first included: "REMOTE=1" does
    // not match "REMOTE=10". It dereferences sState, so the check for a failed read must come
    // first.
    const auto hasLine = [&](const std::string& sLine) {
        return ("\n" + *sState).find("\n" + sLine + "\n") != std::string::npos;
    };
    return sState && (hasLine("REMOTE=1") || hasLine("ACTIVE=0") || hasLine("LOCKED_HINT=1"));
}

bool IsUsbDevicePresent(uint16_t usVendorId, uint16_t usProductId) {
    return usVendorId != 0 && std::ranges::any_of(ListUsbDevices(), [&](const UsbDevice_t& device) {
               return device.usVendorId == usVendorId &&
                      (usProductId == 0 || device.usProductId == usProductId);
           });
}

uint32_t GetParentProcessId(uint32_t unProcessId) {
    return ReadNumber("/proc/" + std::to_string(unProcessId) + "/status", "\nPPid:", 10);
}

CStatus FillRandom(std::span<uint8_t> bytes) {
    while (!bytes.empty()) {
        // getrandom may fill less than asked, so the loop goes on with the rest.
        const ssize_t nFilled = TEMP_FAILURE_RETRY(getrandom(bytes.data(), bytes.size(), 0));
        if (nFilled < 0)
            return CError::Last();
        bytes = bytes.subspan(nFilled);
    }
    return {};
}

CStatus OpenOnDesktop(const std::string& sFileOrUrl) {
    // The opener would take a leading dash for an option.
    const std::string sTarget = sFileOrUrl.starts_with('-') ? "./" + sFileOrUrl : sFileOrUrl;
    const auto opener = CProcess::Spawn({.arguments = {"xdg-open", sTarget}, .bDetached = true});
    return opener ? CStatus() : opener.Error();
}

} // namespace os
