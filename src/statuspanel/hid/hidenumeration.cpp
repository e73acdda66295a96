/*
 * Lists a vendor's HID interfaces by walking the kernel's hidraw class folder and reading the text
 * files around each node, without opening any device. EnumerateHidDevices resolves each node to
 * its HID device folder, ReadHidDevice turns that folder into an entry, and the matches are sorted
 * by node. Unknown interface numbers stay at -1 until the caller runs
 * NormalizeHidInterfaceNumbers.
 */
#include "statuspanel/hid/hidenumeration.h"

#include "os/system.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

constexpr std::string_view k_svHidPathPrefix = "/dev/hidraw";

// A file that is absent or unreadable gives an empty string, which callers treat as an unknown
// value.
std::string ReadLine(const fs::path& file) {
    std::ifstream stream(file);
    std::string sLine;
    std::getline(stream, sLine);
    return sLine;
}

/// "HID_ID=0003:00002432:00002102": bus, vendor and product in hexadecimal.
bool ParseHidId(std::string_view svId, uint16_t* pusVendor, uint16_t* pusProduct) {
    const size_t unFirst = svId.find(':');
    // If the first colon is missing, unFirst + 1 wraps to 0 and this search finds nothing either,
    // so the check below covers both cases.
    const size_t unSecond = svId.find(':', unFirst + 1);
    if (unFirst == std::string_view::npos || unSecond == std::string_view::npos)
        return false;
    uint32_t unVendor = 0, unProduct = 0;
    const std::string_view svVendor = svId.substr(unFirst + 1, unSecond - unFirst - 1);
    const std::string_view svProduct = svId.substr(unSecond + 1);
    // Both numbers are parsed before either output is written, so a failure leaves the caller's
    // values untouched. In the example above, "00002432" becomes 0x2432.
    if (std::from_chars(svVendor.begin(), svVendor.end(), unVendor, 16).ec != std::errc() ||
        std::from_chars(svProduct.begin(), svProduct.end(), unProduct, 16).ec != std::errc())
        return false;
    *pusVendor = static_cast<uint16_t>(unVendor);
    *pusProduct = static_cast<uint16_t>(unProduct);
    return true;
}

/// The HID device folder's uevent: HID_ID, HID_NAME and HID_UNIQ.
std::optional<HidDeviceEntry_t> ReadHidDevice(const fs::path& device) {
    std::ifstream uevent(device / "uevent");
    HidDeviceEntry_t entry;
    bool bHasId = false;
    std::string sName;
    for (std::string sLine; std::getline(uevent, sLine);) {
        // The offsets are the key lengths: 7 for "HID_ID=" and 9 for the other two.
        if (sLine.starts_with("HID_ID="))
            bHasId = ParseHidId(std::string_view(sLine).substr(7), &entry.usVendorId,
                                &entry.usProductId);
        else if (sLine.starts_with("HID_NAME="))
            sName = sLine.substr(9);
        else if (sLine.starts_with("HID_UNIQ="))
            entry.sSerial = sLine.substr(9);
    }
    // Also the way out for a missing uevent file, which yields no lines. Without an id the entry
    // could not be matched to a vendor.
    if (!bHasId)
        return std::nullopt;
    // The USB interface holds the HID device, and the USB device the interface.
    const fs::path usbInterface = device.parent_path();
    const std::string sProduct = ReadLine(usbInterface.parent_path() / "product");
    // The USB device's own product text is preferred; HID_NAME fills in when that file is missing
    // or empty.
    entry.sProductName = sProduct.empty() ? sName : sProduct;
    const std::string sInterface = ReadLine(usbInterface / "bInterfaceNumber");
    int nInterface = -1;
    // The file holds hexadecimal text, so "0a" is interface 10. If it is missing or not a number,
    // the entry keeps -1.
    if (!sInterface.empty() &&
        std::from_chars(sInterface.data(), sInterface.data() + sInterface.size(), nInterface, 16)
                .ec == std::errc()) {
        entry.nInterfaceNumber = nInterface;
    }
    return entry;
}

} // namespace

std::vector<HidDeviceEntry_t> EnumerateHidDevices(uint16_t usVendorId, uint16_t usProductId) {
    std::vector<std::pair<std::string, HidDeviceEntry_t>> found;
    std::error_code error;
    // With the error code passed in, a missing class folder gives an empty list and no exception.
    for (const fs::directory_entry& node :
         fs::directory_iterator(os::GetSystemPath("/sys/class/hidraw"), error)) {
        // The link has to be resolved, because ReadHidDevice climbs with parent_path, which only
        // shortens the text and would otherwise end up in the class folder.
        const fs::path device = fs::canonical(node.path() / "device", error);
        if (error)
            continue;
        std::optional<HidDeviceEntry_t> entry = ReadHidDevice(device);
        if (!entry || entry->usVendorId != usVendorId ||
            (usProductId != 0 && entry->usProductId != usProductId)) {
            continue;
        }
        const std::string sNode = node.path().filename().string();
        // Kept as a plain /dev path; CHidHandle::Open applies GetSystemPath to it when the node is
        // opened.
        entry->sPath = "/dev/" + sNode;
        found.emplace_back(sNode, *std::move(entry));
    }
    // hidraw10 after hidraw9.
    std::sort(found.begin(), found.end(), [](const auto& left, const auto& right) {
        // Length is compared before text: "hidraw9" has 7 characters and "hidraw10" has 8, whereas
        // by text alone "hidraw10" would come first.
        return std::pair(left.first.size(), left.first) <
               std::pair(right.first.size(), right.first);
    });
    std::vector<HidDeviceEntry_t> entries;
    for (auto& [sNode, entry] : found)
        entries.push_back(std::move(entry));
    return entries;
}

void NormalizeHidInterfaceNumbers(std::vector<HidDeviceEntry_t>& entries) {
    for (HidDeviceEntry_t& entry : entries) {
        // Selectors are the interface number plus one, so -1 would give 0 and never equal selector
        // 1; as interface 0 the entry can be selected.
        if (entry.nInterfaceNumber == -1)
            entry.nInterfaceNumber = 0;
    }
}

std::string TrimTrailingSpaces(std::string sText) {
    // Only spaces are removed, not tabs or line ends, and a text of nothing but spaces becomes
    // empty.
    while (!sText.empty() && sText.back() == ' ')
        sText.pop_back();
    return sText;
}

bool IsHidDevicePath(const std::string& sText) {
    // At least one character must follow the prefix, so a bare "/dev/hidraw" is taken for a
    // serial. What follows is not checked.
    return sText.size() > k_svHidPathPrefix.size() && sText.starts_with(k_svHidPathPrefix);
}
