/*
 * Goes from the first connector that reports a connected display to its card, and describes that
 * card from the kernel's text files under /sys.
 */
#include "os/display/displayadapter.h"

#include "os/files.h"
#include "os/system.h"

namespace os {
namespace {

/// From lines of the form KEY=value.
std::string FindValue(const std::string& sLines, const std::string& sKey) {
    // The newline before text and key lets the key match only at the start of a line. It also
    // shifts positions by one, so the result is the key's own index in sLines.
    const size_t unLine = ("\n" + sLines).find("\n" + sKey + "=");
    if (unLine == std::string::npos)
        return {};
    const size_t unValue = unLine + sKey.size() + 1;
    // On a last line without a newline the length comes out huge, and substr cuts it at the end.
    return sLines.substr(unValue, sLines.find('\n', unValue) - unValue);
}

DisplayAdapter_t DescribeCard(const std::string& sCard) {
    const auto sEvent = ReadFile(GetSystemPath("/sys/class/drm/" + sCard + "/device/uevent"),
                                 k_ulMaxSmallFileBytes);
    const std::string sLines = sEvent ? *sEvent : std::string();
    const std::string sDriver = FindValue(sLines, "DRIVER");
    const std::string sPciId = FindValue(sLines, "PCI_ID");
    const std::string sVersion = ReadSystemAttribute("/sys/module/" + sDriver + "/version");
    return {.sDescription = sPciId.empty() ? sDriver : sDriver + " " + sPciId,
            .sDriverVersion = sVersion.empty() ? GetKernelRelease() : sVersion};
}

} // namespace

std::optional<DisplayAdapter_t> FindDisplayAdapter() {
    if (const auto connectors = ListFolder(GetSystemPath("/sys/class/drm"), "card*-*")) {
        for (const std::string& sConnector : *connectors) {
            // The card is what stands before the first dash: "card0-HDMI-A-1" gives "card0".
            if (ReadSystemAttribute("/sys/class/drm/" + sConnector + "/status") == "connected")
                return DescribeCard(sConnector.substr(0, sConnector.find('-')));
        }
    }
    return std::nullopt;
}

} // namespace os
