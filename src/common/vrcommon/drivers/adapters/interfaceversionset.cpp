#include "vrcommon/drivers/adapters/interfaceversionset.h"

#include "vrcore/strings.h"

#include <algorithm>

std::string FindHighestInterfaceVersion(std::string_view svPrefix,
                                        const InterfaceVersionSet_t& versions) {
    const auto it = std::find_if(versions.rbegin(), versions.rend(), [&](const std::string& sName) {
        return StringHasPrefix(sName, svPrefix);
    });
    return it == versions.rend() ? std::string() : *it;
}

void LogMissingAdapter(const std::string& sVersion) {
    LogInfo("device implements %s, but this runtime doesn't have an adapter for that version\n",
            sVersion.c_str());
}
