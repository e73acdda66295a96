#include "vrcommon/context/interfaceversion.h"

#include <cstdlib>
#include <string>
#include <strings.h>

bool IsVersionedInterfaceName(std::string_view sName, std::string_view sPrefix, int nVersion) {
    if (sName.size() <= sPrefix.size() ||
        strncasecmp(sName.data(), sPrefix.data(), sPrefix.size()) != 0)
        return false;
    const std::string sNumber(sName.substr(sPrefix.size()));
    return std::strtol(sNumber.c_str(), nullptr, 10) == nVersion;
}
