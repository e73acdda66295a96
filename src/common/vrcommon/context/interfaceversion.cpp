#include "vrcommon/context/interfaceversion.h"

#include "vrcore/strings.h"

#include <cstdlib>
#include <string>

bool IsVersionedInterfaceName(std::string_view sName, std::string_view sPrefix, int nVersion) {
    if (sName.size() <= sPrefix.size() ||
        !StringEqualsIgnoreCase(sName.substr(0, sPrefix.size()), sPrefix))
        return false;
    const std::string sNumber(sName.substr(sPrefix.size()));
    return std::strtol(sNumber.c_str(), nullptr, 10) == nVersion;
}
