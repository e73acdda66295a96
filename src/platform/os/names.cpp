/*
 * Turns file names written for Windows into this platform's names by editing text, and asks the
 * file system only where a given name may be meant as it stands.
 */
#include "os/names.h"

#include "os/files.h"

#include <algorithm>
#include <strings.h>

namespace os {
namespace {

std::string WithForwardSlashes(std::string_view svPath) {
    std::string sPath(svPath);
    std::ranges::replace(sPath, '\\', '/');
    return sPath;
}

// Compares from the last dot to the end, in any letter case: "A.DLL" becomes "A.so", while
// "a.dll/b" ends in ".dll/b" and stays.
void ReplaceExtension(std::string& sName, const char* pchFrom, const char* pchTo) {
    const size_t unDot = sName.rfind('.');
    if (unDot != std::string::npos && strcasecmp(sName.c_str() + unDot, pchFrom) == 0)
        sName.replace(unDot, std::string::npos, pchTo);
}

} // namespace

std::string MapPlatformName(std::string_view svName) {
    std::string sName = WithForwardSlashes(svName);
    ReplaceExtension(sName, ".dll", ".so");
    ReplaceExtension(sName, ".exe", "");

    // One length serves both words. "win64" is replaced even inside a longer name, "win32" only as
    // a whole piece: "bin/win32/a" changes, "win32x/a" does not.
    constexpr size_t k_unPlatformLength = std::string_view("win64").size();
    for (size_t unAt = 0; (unAt = sName.find("win", unAt)) != std::string::npos; ++unAt) {
        const std::string_view svRest = std::string_view(sName).substr(unAt);
        const bool bStartsPiece = unAt == 0 || sName[unAt - 1] == '/';
        if (svRest.starts_with("win64") ||
            (bStartsPiece && svRest.substr(0, svRest.find('/')) == "win32"))
            sName.replace(unAt, k_unPlatformLength, k_pchPlatformName);
    }
    return sName;
}

std::string ResolvePlatformPath(std::string_view svPath) {
    const std::string sGiven = WithForwardSlashes(svPath);
    const std::string sMapped = MapPlatformName(svPath);
    // The mapped name wins when both files exist, and when neither does.
    return !GetFileInfo(sMapped) && GetFileInfo(sGiven) ? sGiven : sMapped;
}

} // namespace os
