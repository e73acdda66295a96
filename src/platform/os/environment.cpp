/*
 * Reads and sets environment variables, reporting a failed change by its errno.
 */
#include "os/environment.h"

#include <cstdlib>

namespace os {

std::string GetVariable(const char* pchName) {
    const char* pchValue = getenv(pchName);
    return pchValue ? pchValue : "";
}

CStatus SetVariable(const char* pchName, const std::string& sValue) {
    // An equal value is not written, which spares threads that read the environment.
    if (const char* pchOld = getenv(pchName); pchOld && sValue == pchOld)
        return {};
    return setenv(pchName, sValue.c_str(), 1) == 0 ? CStatus() : CError::Last();
}

} // namespace os
