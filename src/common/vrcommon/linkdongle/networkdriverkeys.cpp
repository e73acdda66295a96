#include "vrcommon/linkdongle/networkdriverkeys.h"

#include "os/usb.h"
#include "vrcore/json.h"
#include "vrcore/log.h"
#include "vrcore/registry.h"
#include "vrcore/strings.h"

#include <cerrno>
#include <optional>

namespace {

constexpr uint16_t k_usLinkDongleProductId = 0x2432;

} // namespace

std::string GetLinkDongleComponentId() {
    return FormatString("USB\\VID_%04X&PID_%04X", os::k_usOwnUsbVendorId, k_usLinkDongleProductId);
}

std::vector<std::string> FindNetworkDriverKeysToFix() {
    std::vector<std::string> keys;
    const std::optional<std::vector<std::string>> subkeys =
        RegistryListSubkeys(k_pchNetworkClassKey);
    if (!subkeys) {
        LogWithLevel(LogLevel_Error,
                     "[tethra winregistry] Unable to open the network class key for enumeration %d",
                     EIO);
        return keys;
    }
    const std::string sComponentId = GetLinkDongleComponentId();
    for (const std::string& sSubkey : *subkeys) {
        const std::string sKey = std::string(k_pchNetworkClassKey) + "\\" + sSubkey;
        const Json::Value values = RegistryGetKey(sKey);
        if (JsonGetString(values, "ComponentId") != sComponentId)
            continue;
        if (!JsonHasMember(values, k_pchCoreAmsduValue)) {
            LogInfo("[tethra winregistry] Did not find registry value inside key, this is "
                    "probably fine.");
            continue;
        }
        const Json::Value& value = JsonMember(values, k_pchCoreAmsduValue);
        if (!value.isString()) {
            LogWithLevel(LogLevel_Error,
                         "[tethra winregistry] failed to query registry value inside key %d",
                         EINVAL);
            keys.push_back(sKey);
        } else if (value.asString() == "0") {
            LogInfo("[tethra winregistry] Registry value is already good");
        } else {
            LogInfo("[tethra winregistry] Registry value is bad, adding to list.");
            keys.push_back(sKey);
        }
    }
    return keys;
}

bool WriteCoreAmsduValue(const std::string& sKey) {
    if (!RegistrySetValue(sKey, k_pchCoreAmsduValue, "0")) {
        LogWithLevel(LogLevel_Error,
                     "[tethra winregistry] Writing tethra driver registry value "
                     "failed %d",
                     errno);
        return false;
    }
    LogInfo("[tethra winregistry] Writing tethra driver registry value succeeded");
    return true;
}
